#pragma once
// Splits a text into runs of ordinary text and whole emoji sequences, so that emoji can be drawn in the
// colour-emoji family while the rest keeps its style.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include <vector>

namespace varnel::ui {

struct TextRun {
    QString text;
    bool emoji = false;
    bool operator==(const TextRun&) const = default;
};

// Keycaps, pictographs with an optional presentation selector or skin tone, flag pairs, tag sequences
// and sequences joined by zero-width joiners each form one emoji run; no run is empty.
std::vector<TextRun> splitEmoji(const QString& text);

class EmojiHelper : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Emoji)
    QML_SINGLETON
public:
    explicit EmojiHelper(QObject* parent = nullptr) : QObject(parent) {}
    // [{text, emoji}] for each run.
    Q_INVOKABLE QVariantList runs(const QString& text) const;
    // Styled text with every emoji run in `emojiFamily`; the rest escaped, in the item's own font.
    Q_INVOKABLE QString styled(const QString& text, const QString& emojiFamily) const;
};

} // namespace varnel::ui
