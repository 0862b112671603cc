#pragma once
// Modal message and input boxes. The window is handed one Dialogs; the program
// uses QtDialogs, tests a scripted answerer that records every prompt and title.

#include <QString>

#include <optional>

class QTranslator;
class QWidget;

namespace platform {

// The title of every box that is given none.
inline constexpr char16_t kApplicationTitle[] = u"Quorvella";

// Button codes of a message box.
inline constexpr int kOkOnly = 0;
inline constexpr int kYesNoQuestionDefaultNo = 4 + 32 + 256; // 292

// Results of a message box.
inline constexpr int kResultOk = 1;
inline constexpr int kResultYes = 6;
inline constexpr int kResultNo = 7;

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Shows a modal message box and returns the button chosen. buttons is
    // kOkOnly or kYesNoQuestionDefaultNo; without a title the box bears
    // kApplicationTitle.
    int messageBox(const QString &prompt, int buttons = kOkOnly,
                   const std::optional<QString> &title = std::nullopt);

    // Shows a modal input box titled kApplicationTitle with an empty field;
    // returns the typed text, or an empty text on Cancel.
    QString inputBox(const QString &prompt);

    // True while one of these boxes is open; timers hold their ticks meanwhile.
    bool isBoxOpen() const { return m_openBoxes > 0; }

protected:
    virtual int showMessageBox(const QString &prompt, int buttons, const QString &title) = 0;
    virtual QString showInputBox(const QString &prompt, const QString &title) = 0;

private:
    int m_openBoxes = 0;
};

// Loads Qt's own Italian texts for the standard buttons ("Sì", "No",
// "Annulla") into translator and installs it; false when they are missing.
bool installItalianButtonTexts(QTranslator &translator);

// Real modal QMessageBox and QInputDialog, parented to the active window.
class QtDialogs final : public Dialogs {
protected:
    int showMessageBox(const QString &prompt, int buttons, const QString &title) override;
    QString showInputBox(const QString &prompt, const QString &title) override;
};

} // namespace platform
