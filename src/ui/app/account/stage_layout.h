/*
 * Turns a size and a language code into layout numbers that QML can bind to. Each setter stores
 * its input and calls update(), which replaces the whole snapshot m_m with a new result of
 * account::stageMetrics and then emits changed(). The metric getters only copy values out of that
 * snapshot, so values read between two updates belong together. The two line lists stand apart:
 * they come from their own functions and depend on no input.
 */
#pragma once
// The sign-in stage's layout for QML: set the stage body's size and the interface language, read the
// size classes and metrics (account_format.h holds the rules).

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "ui/app/account/account_format.h"

namespace varnel::ui {

// One signal serves all the properties that can change, so a change of any input makes QML
// evaluate every binding on them again. Width and height arrive separately: going from 0 x 0 to
// 1200 x 800 passes through metrics for 1200 x 0, and bindings must cope with that step.
class StageLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY changed)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY changed)
    Q_PROPERTY(QString languageCode READ languageCode WRITE setLanguageCode NOTIFY changed)
    Q_PROPERTY(bool compact READ compact NOTIFY changed)
    Q_PROPERTY(bool small READ small NOTIFY changed)
    Q_PROPERTY(bool tiny READ tiny NOTIFY changed)
    Q_PROPERTY(bool stacked READ stacked NOTIFY changed)
    Q_PROPERTY(bool shortWindow READ shortWindow NOTIFY changed)
    Q_PROPERTY(double gap READ gap NOTIFY changed)
    Q_PROPERTY(double terminalWidth READ terminalWidth NOTIFY changed)
    Q_PROPERTY(double terminalHeight READ terminalHeight NOTIFY changed)
    Q_PROPERTY(double cardWidth READ cardWidth NOTIFY changed)
    Q_PROPERTY(double stageWidth READ stageWidth NOTIFY changed)
    Q_PROPERTY(double stageHeight READ stageHeight NOTIFY changed)
    Q_PROPERTY(double scale READ scale NOTIFY changed)
    Q_PROPERTY(double paddingH READ paddingH NOTIFY changed)
    Q_PROPERTY(double paddingV READ paddingV NOTIFY changed)
    Q_PROPERTY(double contentPaddingV READ contentPaddingV NOTIFY changed)
    Q_PROPERTY(double availableWidth READ availableWidth NOTIFY changed)
    Q_PROPERTY(double availableHeight READ availableHeight NOTIFY changed)
    Q_PROPERTY(double overlayCardTop READ overlayCardTop NOTIFY changed)
    Q_PROPERTY(double overlayCardWidth READ overlayCardWidth NOTIFY changed)
    Q_PROPERTY(double terminalBlockHeight READ terminalBlockHeight NOTIFY changed)
    Q_PROPERTY(double primaryGlow READ primaryGlow NOTIFY changed)
    Q_PROPERTY(double tertiaryGlow READ tertiaryGlow NOTIFY changed)
    Q_PROPERTY(QStringList wideLines READ wideLines CONSTANT)
    Q_PROPERTY(QStringList overlayLines READ overlayLines CONSTANT)

public:
    using QObject::QObject;

    double width() const { return m_width; }
    void setWidth(double w);
    double height() const { return m_height; }
    void setHeight(double h);
    QString languageCode() const { return m_language; }
    void setLanguageCode(const QString& code);

    // A new metric needs a getter here and a Q_PROPERTY with NOTIFY changed; without the signal
    // its bindings would keep the first value they read.
    bool compact() const { return m_m.classes.compact; }
    bool small() const { return m_m.classes.small; }
    bool tiny() const { return m_m.classes.tiny; }
    bool stacked() const { return m_m.classes.stacked; }
    bool shortWindow() const { return m_m.classes.shortWindow; }
    double gap() const { return m_m.gap; }
    double terminalWidth() const { return m_m.terminalWidth; }
    double terminalHeight() const { return m_m.terminalHeight; }
    double cardWidth() const { return m_m.cardWidth; }
    double stageWidth() const { return m_m.stageWidth; }
    double stageHeight() const { return m_m.stageHeight; }
    double scale() const { return m_m.scale; }
    double paddingH() const { return m_m.paddingH; }
    double paddingV() const { return m_m.paddingV; }
    double contentPaddingV() const { return m_m.contentPaddingV; }
    double availableWidth() const { return m_m.availableWidth; }
    double availableHeight() const { return m_m.availableHeight; }
    double overlayCardTop() const { return m_m.overlayCardTop; }
    double overlayCardWidth() const { return m_m.overlayCardWidth; }
    double terminalBlockHeight() const { return m_m.terminalBlockHeight; }
    double primaryGlow() const { return m_m.primaryGlow; }
    double tertiaryGlow() const { return m_m.tertiaryGlow; }
    // Declared CONSTANT, so QML does not watch these lists; they must not come to depend on the
    // size or the language.
    QStringList wideLines() const { return account::wideStageLines(); }
    QStringList overlayLines() const { return account::overlayStageLines(); }

signals:
    // Emitted after m_m is replaced, even when the new metrics equal the old ones.
    void changed();

private:
    void update();

    double m_width = 0;
    double m_height = 0;
    QString m_language;
    // Computed from the same values the three inputs start with, so the getters agree with them
    // before any setter runs; a different default above must be repeated here.
    account::StageMetrics m_m = account::stageMetrics(0, 0, QString());
};

} // namespace varnel::ui
