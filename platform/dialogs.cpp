#include "platform/dialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

namespace platform {

namespace {

// Holds the count up for its own lifetime, so it falls again when a box throws as well as when it
// returns. With a count instead of a flag, closing the inner of two nested boxes leaves
// isBoxOpen() true.
class OpenBoxCount {
public:
    explicit OpenBoxCount(int &count) : m_count(count) { ++m_count; }
    ~OpenBoxCount() { --m_count; }
    OpenBoxCount(const OpenBoxCount &) = delete;
    OpenBoxCount &operator=(const OpenBoxCount &) = delete;

private:
    int &m_count;
};

} // namespace

int Dialogs::messageBox(const QString &prompt, int buttons, const std::optional<QString> &title)
{
    OpenBoxCount open(m_openBoxes);
    return showMessageBox(prompt, buttons, title.value_or(QString::fromUtf16(kApplicationTitle)));
}

QString Dialogs::inputBox(const QString &prompt)
{
    OpenBoxCount open(m_openBoxes);
    return showInputBox(prompt, QString::fromUtf16(kApplicationTitle));
}

bool installItalianButtonTexts(QTranslator &translator)
{
    if (!translator.load(QLocale(QLocale::Italian), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    // Installing hands over no ownership: the caller keeps the translator alive for as long as its
    // texts are needed.
    QCoreApplication::installTranslator(&translator);
    return true;
}

int QtDialogs::showMessageBox(const QString &prompt, int buttons, const QString &title)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title);
    // A player's name goes into the texts as typed, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(prompt);
    if (buttons == kYesNoQuestionDefaultNo) {
        // Read by its question alone: a reader would say the title first,
        // which only says it again in other words.
        box.setAccessibleName(prompt);
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? kResultYes : kResultNo;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return kResultOk;
}

QString QtDialogs::showInputBox(const QString &prompt, const QString &title)
{
    QInputDialog box(QApplication::activeWindow());
    box.setWindowTitle(title);
    box.setLabelText(prompt);
    box.setTextValue(QString());
    box.setInputMode(QInputDialog::TextInput);
    // The box has no setting of its own for it: its one label is made by now.
    for (QLabel *label : box.findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    // Cancel and an empty field confirmed with OK give the caller the same empty text.
    return box.exec() == QDialog::Accepted ? box.textValue() : QString();
}

} // namespace platform
