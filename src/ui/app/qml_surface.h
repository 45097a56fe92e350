#pragma once
// The one place that makes what QML sees available to an engine:
//   - "Varnel.App": `App` (controller facades), `StateValue` (container bindings), `AppLocalizations`;
//   - "Varnel.Components": the component library with the `Theme` singleton;
//   - the fonts shipped with the client, and the image cache's network access (the client's own HTTP
//     routing rule).
// main() calls it for the application engine and QML tests for theirs, after the application object
// exists. The containers come from the root the composition root publishes (state::setProcessRoot).

class QQmlEngine;

namespace varnel {

void registerQmlSurface(QQmlEngine& engine);

} // namespace varnel
