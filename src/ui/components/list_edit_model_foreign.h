#pragma once
// The list-edit model of the editing pages, registered for QML (the model itself lives with the other
// plain C++ parts so that it is tested without a scene).

#include <QtQml/qqmlregistration.h>

#include "ui/logic/list_edit_model.h"

namespace varnel::ui {

struct ListEditModelForeign {
    Q_GADGET
    QML_FOREIGN(varnel::ui::ListEditModel)
    QML_NAMED_ELEMENT(ListEditModel)
};

} // namespace varnel::ui
