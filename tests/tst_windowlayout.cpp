// The window as it is laid out: every control's place, kind and caption, the
// stacking, the focus cycle, access keys, fonts, auto-size labels, the
// stripes seen through transparent labels, the menu bar, the pictures, the
// pointer and what a screen reader is told.

#include "app/formcontrols.h"
#include "app/formdesign.h"
#include "gamefixture.h"
#include "stripeimage.h"

#include <QAccessible>
#include <QStyle>
#include <QPainter>
#include <QApplication>
#include <QFontInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// A twip is 1/1440 inch, so 15 of them make one pixel at 96 dots per inch. cmdNext's design
// position of 4200, 5280 is therefore pixel 280, 352.
constexpr int kTwipsPerPixel = 15;

// Scales the pixels up instead of the design down: the multiplication is exact, so a control that
// is one pixel off differs by 15 and no rounding can hide it. A design value that is not a
// multiple of 15 could never match.
QRect inTwips(const QRect &pixels)
{
    return {pixels.x() * kTwipsPerPixel, pixels.y() * kTwipsPerPixel, pixels.width() * kTwipsPerPixel,
            pixels.height() * kTwipsPerPixel};
}

// A window with the controls as the design builds them, before any load
// writes a caption.
struct DesignedWindow {
    // The member initialiser has already made the window when this body runs. The font
    // substitutions go in before the controls are built, and setCentralWidget hands the surface to
    // the window, which deletes it. The window is never shown, so tests ask isVisibleTo rather
    // than isVisible.
    DesignedWindow()
    {
        formdesign::installFontSubstitutions();
        window->setCentralWidget(formdesign::buildControls(window.get()).surface);
    }
    // control() reaches the window through this member name, which GameFixture has too; that is
    // what lets one template serve both.
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
};

// A missing control fails the test, and the others still run: the test goes
// on with a hidden stand-in of the window's, where the next check fails.
template <typename Window>
QWidget *control(const Window &game, const QString &name)
{
    // The template keyword is needed because the type of game depends on the template parameter;
    // without it the < would be parsed as a comparison. The search goes down from the central
    // widget only, so the menu bar's own widgets are not found.
    auto *found = game.window->centralWidget()->template findChild<QWidget *>(name);
    // QVERIFY itself cannot be used here, since on failure it executes a bare return and this
    // function has to return a widget. Calling qVerify directly records the failure under the
    // control's name and lets the code go on.
    if (QTest::qVerify(found != nullptr, "control", qPrintable(name), __FILE__, __LINE__))
        return found;
    // Parented to the window, not to its central widget: the window deletes it, and later searches
    // and walks over the surface's children do not meet it.
    auto *standIn = new QWidget(game.window.get());
    standIn->setObjectName(u"missing "_s + name);
    return standIn;
}

// Answers with a readable word when nothing has the focus, so a comparison fails with a clear
// message instead of dereferencing null.
QString focusName()
{
    QWidget *focus = QApplication::focusWidget();
    return focus ? focus->objectName() : u"(none)"_s;
}

// Starts a game on 6 x 4 and, when asked, answers it right, so that cmdNext
// is enabled; the next question is then 6 x 8.
void startGame(GameFixture &game, bool answered)
{
    // The second factor starts as 4 and the next one is set to 8, so lblNum2 tells the tests what
    // happened: still 4 means the same question, 8 means that a new one was asked.
    game.start(u"Anna"_s, 4);
    if (answered)
        game.answer(u"24"_s);
    game.nextQuestionIs(8);
}

// Pixmaps hold their pictures premultiplied, so the comparison does too.
QImage comparable(const QImage &image)
{
    // QImage's comparison also fails on a difference of format alone, so both sides have to pass
    // through here before they are compared as whole images.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Takes the bare resource name without its extension; for the double-density pictures the caller
// appends the @2x suffix to the name.
QImage pictureOf(const QString &name)
{
    return comparable(QImage(u":/pictures/%1.png"_s.arg(name)));
}

// The mode is passed explicitly, so the answer does not depend on the button's present state.
// QIcon derives a picture for a mode that has none of its own, which is why tests compare the
// disabled picture with a file and do not merely check that there is one.
QImage shown(const QIcon &icon, QIcon::Mode mode)
{
    return comparable(icon.pixmap(QSize(32, 32), mode).toImage());
}

// Whether image shows picture anywhere: every opaque pixel of it, in place
// (the focus frame may show through its clear parts).
bool showsPicture(const QImage &image, const QString &picture)
{
    const QImage expected = pictureOf(picture);
    const QImage seen = comparable(image);
    // Compares at one offset and gives up at the first differing pixel, so most wrong offsets cost
    // little. Only pixels of alpha 255 count, because the translucent ones are blended with
    // whatever lies behind them.
    const auto matchesAt = [&](int left, int top) {
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                if (qAlpha(expected.pixel(x, y)) == 255 && seen.pixel(left + x, top + y) != expected.pixel(x, y))
                    return false;
        return true;
    };
    // The limits keep the whole picture inside the image, so matchesAt never reads out of range: a
    // 32 x 32 picture in a 121 x 73 button is tried at 90 x 42 offsets. A picture larger than the
    // image gets no offset at all and the answer is false.
    for (int top = 0; top + expected.height() <= seen.height(); ++top)
        for (int left = 0; left + expected.width() <= seen.width(); ++left)
            if (matchesAt(left, top))
                return true;
    return false;
}

} // namespace

// Qt Test runs the private slots in the order declared here, and a slot ending in _data only
// supplies the rows for the slot it is named after. The class has no fields: each test builds the
// window or image it needs, so none relies on what another left behind.
class TestWindowLayout : public QObject {
    Q_OBJECT

private slots:
    void everyControlStartsWhereTheDesignPutsIt_data();
    void everyControlStartsWhereTheDesignPutsIt();
    void buttonsAndTheBoxLieAboveTheLabelsAndCommand1BeneathCmdNext();
    void tabCyclesThroughTheControlsByTabIndex_data();
    void tabCyclesThroughTheControlsByTabIndex();
    void accessKeysAndSpaceClickButtons_data();
    void accessKeysAndSpaceClickButtons();
    void fontsResolveToInstalledFaces_data();
    void fontsResolveToInstalledFaces();
    void staticCaptionsShowInFullInTheirDesignedBoxes();
    void autoSizeLabelsFitTheirCaptionFromAFixedCorner_data();
    void autoSizeLabelsFitTheirCaptionFromAFixedCorner();
    void stripesAreBandsFromDarkToBlueWithNoGap();
    void aPartialRepaintPaintsTheSameStripesOnlyWhereAsked();
    void stripesShowThroughTransparentControlsOnly_data();
    void stripesShowThroughTransparentControlsOnly();
    void restoredWindowHasTheDesignedClientArea();
    void iconPointerAndPictures();
    void picturesAreDrawnForTheScreensPixels();
    void graphicalButtonsShowAFlatFaceInTheirColour_data();
    void graphicalButtonsShowAFlatFaceInTheirColour();
    void menuBarEntriesAreInOrderAndOnlyNextActs();
    void screenReadersHearValuesAndRoles_data();
    void screenReadersHearValuesAndRoles();
};

// One row for each control, tagged with its name so that a failure says which one moved. The kind
// is a class name for QObject::inherits, so a subclass passes too. Captions are the raw text, with
// the & that marks an access key and with their double or trailing spaces, all of which must
// match.
void TestWindowLayout::everyControlStartsWhereTheDesignPutsIt_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<QString>("caption");
    const struct {
        const char16_t *name;
        const char *kind;
        QRect twips;
        const char16_t *caption;
    } design[] = {
        {u"txtAnswer", "QLineEdit", {8160, 0, 2775, 1200}, u""},
        {u"cmdNext", "QAbstractButton", {4200, 5280, 1815, 1095}, u"&Nuovo calcolo"},
        {u"cmdExit", "QAbstractButton", {7680, 5280, 2055, 1095}, u"E&xit"},
        {u"Command1", "QPushButton", {4680, 5640, 855, 615}, u"Command1"},
        {u"lblpunti", "QLabel", {10320, 7560, 270, 555}, u"0"},
        {u"Label13", "QLabel", {8040, 7560, 1965, 555}, u"con punti"},
        {u"lblnome", "QLabel", {3240, 7560, 1275, 555}, u"nome"},
        {u"Label12", "QLabel", {120, 7560, 3015, 615}, u"Il record  è di "},
        {u"lblnome1", "QLabel", {240, 6480, 165, 420}, u""},
        {u"Label14", "QLabel", {480, 5520, 1425, 420}, u"Sfidante"},
        {u"Label5", "QLabel", {2040, 2160, 6615, 615}, u""},
        {u"lblconto", "QLabel", {0, 2280, 1575, 495}, u"00.00.00"},
        {u"Label11", "QLabel", {0, 1320, 1575, 375}, u"Tempo restante"},
        {u"Label3", "QLabel", {7440, 3360, 2340, 495}, u"Risposte totali"},
        {u"Label1", "QLabel", {3840, 3360, 2520, 495}, u"Risposte errate"},
        {u"lblScore2", "QLabel", {8310, 4080, 555, 885}, u"0"},
        {u"lblScore1", "QLabel", {4830, 4080, 540, 885}, u"0"},
        {u"Image1", "QLabel", {480, 1680, 480, 480}, u""},
        {u"lblNum2", "QLabel", {4155, 0, 345, 1185}, u""},
        {u"Label4", "QLabel", {5880, 0, 615, 975}, u"="},
        {u"Label2", "QLabel", {2400, 0, 615, 975}, u"X"},
        {u"lblNum1", "QLabel", {840, 0, 345, 1185}, u""},
        {u"lblScore", "QLabel", {1080, 4080, 555, 885}, u"0"},
        {u"lblMessage", "QLabel", {1680, 2040, 6615, 615}, u""},
        {u"Label6", "QLabel", {240, 3360, 2565, 495}, u"Risposte esatte"},
    };
    // The row tag is copied by newRow, so the temporary Latin-1 string need only last until the
    // end of the statement.
    for (const auto &d : design)
        QTest::newRow(QString::fromUtf16(d.name).toLatin1().constData())
            << QString::fromUtf16(d.name) << QString::fromLatin1(d.kind) << d.twips << QString::fromUtf16(d.caption);
}

void TestWindowLayout::everyControlStartsWhereTheDesignPutsIt()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, twips);
    QFETCH(QString, caption);

    DesignedWindow game;
    QWidget *widget = control(game, name);
    // Must come before the caption checks below: it stops the test for a widget of the wrong
    // class, including the substitute that control() returns for a name it cannot find.
    QVERIFY2(widget->inherits(kind.toLatin1().constData()), widget->metaObject()->className());
    QCOMPARE(inTwips(widget->geometry()), twips);
    // Asks whether the control would show if the window did. isVisible would be false for all of
    // them here, as the window is never shown.
    QVERIFY(widget->isVisibleTo(game.window.get()));
    // Each kind keeps its text behind a different class. The kind check above leaves only a line
    // edit for the last branch, so that cast cannot give null.
    if (auto *label = qobject_cast<QLabel *>(widget))
        QCOMPARE(label->text(), caption);
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        QCOMPARE(button->text(), caption);
    else
        QCOMPARE(qobject_cast<QLineEdit *>(widget)->text(), caption);
}

// Proves the stacking twice: first from the order of the surface's children, then by a click where
// Command1 and cmdNext overlap. The game is answered beforehand because the click only shows its
// effect when cmdNext is enabled.
void TestWindowLayout::buttonsAndTheBoxLieAboveTheLabelsAndCommand1BeneathCmdNext()
{
    GameFixture game;
    startGame(game, true);
    QWidget *surface = game.window->centralWidget();
    // Sibling widgets stack in the order of their parent's children, the last on top.
    QList<QWidget *> bottomToTop;
    for (QObject *child : surface->children())
        if (child->isWidgetType())
            bottomToTop.append(static_cast<QWidget *>(child));
    // A control that is not a direct child of the surface gets index -1, which is below every real
    // index, so the comparisons that expect it higher up fail.
    const auto depth = [&](const QString &name) { return bottomToTop.indexOf(control(game, name)); };
    // Compares Command1 with every label. Together with the three checks after it this fixes the
    // whole order from the bottom up: labels, Command1, cmdExit, cmdNext, txtAnswer.
    for (QWidget *w : bottomToTop)
        if (qobject_cast<QLabel *>(w))
            QVERIFY2(depth(u"Command1"_s) > bottomToTop.indexOf(w), qPrintable(w->objectName()));
    QVERIFY(depth(u"cmdExit"_s) > depth(u"Command1"_s));
    QVERIFY(depth(u"cmdNext"_s) > depth(u"cmdExit"_s));
    QVERIFY(depth(u"txtAnswer"_s) > depth(u"cmdNext"_s));

    // Command1 lies wholly within cmdNext, so neither the eye nor the mouse finds it.
    QWidget *command1 = control(game, u"Command1"_s);
    // In pixels Command1 covers 312 to 368 across and 376 to 416 down, within cmdNext's 280 to 400
    // and 352 to 424.
    QVERIFY(control(game, u"cmdNext"_s)->geometry().contains(command1->geometry()));
    QCOMPARE(surface->childAt(command1->geometry().center())->objectName(), u"cmdNext"_s);
    // The click goes to the native window and not to a chosen widget, so Qt's own hit testing
    // decides who receives it. Sent straight to a button it would prove nothing about the
    // stacking. mapTo adds the surface's offset within the window.
    QTest::mouseClick(game.window->windowHandle(), Qt::LeftButton, {},
                      surface->mapTo(game.window.get(), command1->geometry().center()));
    QCOMPARE(game.caption("lblNum2"), u"8"_s); // the click asked cmdNext for a new question
}

// Each list begins with the control that has the focus at the outset and ends with the same one,
// which proves that the cycle closes. A disabled cmdNext is passed over, while Command1 takes its
// turn although cmdNext covers it.
void TestWindowLayout::tabCyclesThroughTheControlsByTabIndex_data()
{
    QTest::addColumn<bool>("answered");
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<QStringList>("visited");
    // From the focus the game gives: txtAnswer while a question waits, cmdNext once answered.
    QTest::newRow("Tab, cmdNext disabled")
        << false << false << QStringList{u"txtAnswer"_s, u"Command1"_s, u"cmdExit"_s, u"txtAnswer"_s};
    QTest::newRow("Tab, cmdNext enabled")
        << true << false
        << QStringList{u"cmdNext"_s, u"txtAnswer"_s, u"Command1"_s, u"cmdExit"_s, u"cmdNext"_s};
    QTest::newRow("Shift+Tab, cmdNext disabled")
        << false << true << QStringList{u"txtAnswer"_s, u"cmdExit"_s, u"Command1"_s, u"txtAnswer"_s};
    QTest::newRow("Shift+Tab, cmdNext enabled")
        << true << true
        << QStringList{u"cmdNext"_s, u"cmdExit"_s, u"Command1"_s, u"txtAnswer"_s, u"cmdNext"_s};
}

void TestWindowLayout::tabCyclesThroughTheControlsByTabIndex()
{
    QFETCH(bool, answered);
    QFETCH(bool, backwards);
    QFETCH(QStringList, visited);

    GameFixture game;
    startGame(game, answered);
    QStringList seen{focusName()};
    // Starts at 1 because the first name is the starting focus and needs no key: a list of four
    // names means three key presses. The focus widget is looked up anew for each press, as the one
    // before has moved it.
    for (qsizetype i = 1; i < visited.size(); ++i) {
        // Shift+Tab reaches a widget as the separate key Backtab with Shift held, so that is what
        // is sent.
        if (backwards)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen << focusName();
    }
    QCOMPARE(seen, visited);
    QCOMPARE(game.caption("lblScore2"), answered ? u"1"_s : u"0"_s); // moving the focus answers nothing
}

// What a key press may lead to, each seen differently: NextQuestion by lblNum2 turning to 8,
// GameEnds by one recorded exit status of 0, and Nothing by both staying as they were.
enum class Outcome { Nothing, NextQuestion, GameEnds };
Q_DECLARE_METATYPE(Outcome)

void TestWindowLayout::accessKeysAndSpaceClickButtons_data()
{
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<Outcome>("outcome");
    // Keys and modifiers travel through the table as plain int and are cast back to their Qt types
    // in the test.
    const int alt = Qt::AltModifier;
    const int none = Qt::NoModifier;
    // The Alt rows press the key in a control other than the button it belongs to, or in spite of
    // where the focus is, because an access key works across the window. Space acts only on the
    // button that has the focus.
    QTest::newRow("Alt+N with cmdNext enabled") << true << u"txtAnswer"_s << int(Qt::Key_N) << alt << Outcome::NextQuestion;
    QTest::newRow("Alt+N with cmdNext disabled") << false << u"txtAnswer"_s << int(Qt::Key_N) << alt << Outcome::Nothing;
    QTest::newRow("Alt+X while a question waits") << false << u"txtAnswer"_s << int(Qt::Key_X) << alt << Outcome::GameEnds;
    QTest::newRow("Alt+X after an answer") << true << u"cmdNext"_s << int(Qt::Key_X) << alt << Outcome::GameEnds;
    QTest::newRow("Space on cmdNext") << true << u"cmdNext"_s << int(Qt::Key_Space) << none << Outcome::NextQuestion;
    QTest::newRow("Space on cmdExit") << false << u"cmdExit"_s << int(Qt::Key_Space) << none << Outcome::GameEnds;
}

void TestWindowLayout::accessKeysAndSpaceClickButtons()
{
    QFETCH(bool, answered);
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(Outcome, outcome);

    GameFixture game;
    startGame(game, answered);
    QWidget *target = control(game, focus);
    // Sets the focus explicitly instead of relying on where the game left it: after an answer it
    // is on cmdNext, yet the first row wants the key pressed in txtAnswer.
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    switch (outcome) {
    case Outcome::NextQuestion:
        // A key clicks the button the way a mouse would, a moment later.
        QTRY_COMPARE(game.caption("lblNum2"), u"8"_s);
        // A new question waits for its answer, so cmdNext must be disabled again.
        QVERIFY(!game.button("cmdNext")->isEnabled());
        break;
    case Outcome::GameEnds:
        // The terminator collects the exit statuses, so the test process lives on and can look at
        // them. The comparison wants exactly one entry of 0; ending twice would fail as well.
        QTRY_COMPARE(game.terminator.statuses, std::vector<int>{0});
        break;
    case Outcome::Nothing:
        // There is no change to poll for when nothing should happen, so this case waits a fixed
        // time; checking at once would pass even if a delayed click were still to come.
        QTest::qWait(300); // longer than a button takes to show its click
        QCOMPARE(game.caption("lblNum2"), u"4"_s);
        QVERIFY(game.terminator.statuses.empty());
        QCOMPARE(game.txtAnswer()->text(), QString()); // nor is the letter typed
        break;
    }
    // Holds for all three outcomes: lblScore2 counts the one answer startGame gave, or none, and
    // no key here may add to it.
    QCOMPARE(game.caption("lblScore2"), answered ? u"1"_s : u"0"_s);
}

// Each row names two families: the one the design asks for, which the control's font must keep,
// and the one that the system really draws with after substitution.
void TestWindowLayout::fontsResolveToInstalledFaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("designFamily");
    QTest::addColumn<QString>("installedFamily");
    // All these sizes come to whole pixels at 96 dots per inch: 8.25 points are 8.25 x 96 / 72 =
    // 11 pixels, 9.75 are 13 and 13.5 are 18. The test compares them exactly.
    QTest::addColumn<qreal>("points");
    QTest::addColumn<QString>("style");
    const QString sans = u"Liberation Sans"_s;
    const QString serif = u"Liberation Serif"_s;
    const QString msSans = u"MS Sans Serif"_s;
    const struct {
        const char16_t *name;
        QString designFamily;
        QString installedFamily;
        qreal points;
        const char16_t *style;
    } fonts[] = {
        {u"txtAnswer", u"Arial"_s, sans, 48, u"Bold"},
        {u"cmdNext", msSans, sans, 8.25, u"Bold"},
        {u"cmdExit", msSans, sans, 8.25, u"Bold"},
        {u"lblpunti", msSans, sans, 24, u"Regular"},
        {u"Label13", msSans, sans, 24, u"Regular"},
        {u"lblnome", msSans, sans, 24, u"Bold"},
        {u"Label12", msSans, sans, 24, u"Regular"},
        {u"lblnome1", msSans, sans, 13.5, u"Bold"},
        {u"Label14", msSans, sans, 13.5, u"Regular"},
        {u"Label5", msSans, sans, 24, u"Bold Italic"},
        {u"lblconto", u"Arial Black"_s, sans, 12, u"Bold"}, // the heaviest face installed
        {u"Label11", msSans, sans, 9.75, u"Regular"},
        {u"Label3", msSans, sans, 18, u"Regular"},
        {u"Label1", msSans, sans, 18, u"Regular"},
        {u"lblScore2", u"Times New Roman"_s, serif, 36, u"Bold"},
        {u"lblScore1", u"Times New Roman"_s, serif, 36, u"Bold"},
        {u"lblNum2", u"Arial"_s, sans, 48, u"Bold"},
        {u"Label4", u"Arial"_s, sans, 48, u"Bold"},
        {u"Label2", u"Arial"_s, sans, 48, u"Regular"},
        {u"lblNum1", u"Arial"_s, sans, 48, u"Bold"},
        {u"lblScore", u"Times New Roman"_s, serif, 36, u"Bold"},
        {u"lblMessage", msSans, sans, 24, u"Bold Italic"},
        {u"Label6", msSans, sans, 18, u"Regular"},
    };
    for (const auto &f : fonts)
        QTest::newRow(QString::fromUtf16(f.name).toLatin1().constData())
            << QString::fromUtf16(f.name) << f.designFamily << f.installedFamily << f.points
            << QString::fromUtf16(f.style);
}

void TestWindowLayout::fontsResolveToInstalledFaces()
{
    QFETCH(QString, name);
    QFETCH(QString, designFamily);
    QFETCH(QString, installedFamily);
    QFETCH(qreal, points);
    QFETCH(QString, style);

    DesignedWindow game;
    const QFont font = control(game, name)->font();
    // QFont reports the family that was requested, whether or not it is installed, while QFontInfo
    // below reports the face that was matched. Checking both tells a wrong request from a wrong
    // substitution.
    QCOMPARE(font.family(), designFamily);
    const QFontInfo resolved(font);
    QCOMPARE(resolved.family(), installedFamily);
    QCOMPARE(resolved.styleName(), style);
    QCOMPARE(resolved.pointSizeF(), points);
    QCOMPARE(resolved.italic(), style.contains(u"Italic"_s));
    // Any weight from Bold upwards counts as bold. The expected flags are read out of the style
    // name, so "Bold Italic" must be both and "Regular" neither.
    QCOMPARE(resolved.weight() >= QFont::Bold, style.contains(u"Bold"_s));
    QVERIFY(!font.underline() && !font.strikeOut());
}

void TestWindowLayout::staticCaptionsShowInFullInTheirDesignedBoxes()
{
    // Our stand-in fonts are not the design's: its boxes must still hold the
    // captions that nothing ever rewrites ("Risposte errate", "Tempo restante").
    DesignedWindow game;
    // Counts the labels really measured; without it the test would pass if the filter below let
    // none through.
    int checked = 0;
    for (QLabel *label : game.window->findChildren<QLabel *>()) {
        // Only names with the capitalised prefix "Label" are fixed captions. The labels named lbl
        // hold values that the game writes, and the comparison is case-sensitive, so they are left
        // out.
        if (!label->objectName().startsWith(u"Label"_s) || label->text().isEmpty())
            continue;
        // The ink of the text, placed as the label draws it: from the top,
        // at the left or centred.
        const QFontMetrics metrics = label->fontMetrics();
        const QRect box = label->contentsRect();
        const int advance = metrics.horizontalAdvance(label->text());
        // Centring shares the spare width equally: a caption 90 pixels wide in a box of 100 starts
        // 5 pixels in. If the caption is wider than the box, left falls outside it and the check
        // below fails.
        const int left = label->alignment() & Qt::AlignHCenter ? box.left() + (box.width() - advance) / 2 : box.left();
        // The bounding rectangle is measured from the baseline, so its top is negative; moving it
        // down by the ascent puts the baseline where the first line of text has it. Ink is
        // measured rather than the full line height, since a box may be lower than the line and
        // still cut nothing off.
        const QRect ink = metrics.tightBoundingRect(label->text()).translated(left, box.top() + metrics.ascent());
        QVERIFY2(box.contains(ink), qPrintable(label->objectName()));
        ++checked;
    }
    QCOMPARE(checked, 9); // every static caption but the empty Label5
}

void TestWindowLayout::autoSizeLabelsFitTheirCaptionFromAFixedCorner_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("widthChange"); // -1 narrower than designed, 0 as designed, 1 wider
    QTest::addColumn<int>("lines");       // of text the label must show; 0: it keeps its size
    QTest::newRow("a long player name grows right") << u"lblnome1"_s << u"Bartolomeo Alessandro"_s << 1 << 1;
    // The empty name is still measured as one line, so the label may shrink in width but must keep
    // the height of its text.
    QTest::newRow("an empty name leaves a narrow box") << u"lblnome1"_s << QString() << -1 << 1;
    QTest::newRow("a counter grows right") << u"lblScore"_s << u"9999"_s << 1 << 1;
    // The designed box is 345 twips or 23 pixels wide, and a single digit at 48 points already
    // needs more.
    QTest::newRow("a factor grows right") << u"lblNum2"_s << u"7"_s << 1 << 1;
    // The trailing line break opens a second, empty line that counts towards the height, while the
    // width is that of "12" alone.
    QTest::newRow("a record read with its line break grows down") << u"lblpunti"_s << u"12\r\n"_s << 1 << 2;
    QTest::newRow("the message line keeps its size")
        << u"lblMessage"_s << u"Esatto! Bartolomeo Alessandro sei forte!"_s << 0 << 0;
    QTest::newRow("the clock keeps its size") << u"lblconto"_s << u"00:05:00"_s << 0 << 0;
}

void TestWindowLayout::autoSizeLabelsFitTheirCaptionFromAFixedCorner()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(int, widthChange);
    QFETCH(int, lines);

    DesignedWindow game;
    // setCaption belongs to FormLabel, so the cast comes first; it also gives null for the plain
    // widget that control() returns when the name is not found.
    auto *label = qobject_cast<FormLabel *>(control(game, name));
    QVERIFY(label);
    const QRect designed = label->geometry();
    label->setCaption(caption);
    QCOMPARE(label->text(), caption);
    QCOMPARE(label->pos(), designed.topLeft());
    const int delta = label->width() - designed.width();
    // Reduces the change to its sign: a delta of 13 gives 1 - 0 = 1, a delta of -4 gives 0 - 1 =
    // -1. The exact width depends on the font and is bounded further down.
    QCOMPARE((delta > 0) - (delta < 0), widthChange);
    if (lines == 0) {
        QCOMPARE(label->size(), designed.size());
        return;
    }
    // The size of its text: all of it in view, with no room to spare.
    const QFontMetrics metrics = label->fontMetrics();
    // Trimmed, so that the line break of the record is not measured as characters. For the empty
    // name the width is 0, and the box may then be at most half an average character wide.
    const int textWidth = metrics.horizontalAdvance(caption.trimmed());
    QVERIFY(label->contentsRect().width() >= textWidth);
    QVERIFY(label->contentsRect().width() <= textWidth + metrics.averageCharWidth() / 2);
    QVERIFY(label->contentsRect().height() >= lines * metrics.height());
    // The line spacing is the font height plus its leading, so the two bounds leave room only for
    // the leading between lines and one pixel of rounding.
    QVERIFY(label->contentsRect().height() <= lines * metrics.lineSpacing() + 1);
}

void TestWindowLayout::stripesAreBandsFromDarkToBlueWithNoGap()
{
    // The expected colours follow one rule: red and green are ten times the second argument, and
    // blue climbs with the row, as y * 256 / height. Row 500 of 1000 gives 128 and row 999 gives
    // 255.
    const QImage image = stripeImage(QSize(40, 1000), 3);
    QCOMPARE(image.pixelColor(0, 0), QColor(30, 30, 0));
    QCOMPARE(image.pixelColor(39, 999), QColor(30, 30, 255));
    QCOMPARE(image.pixelColor(20, 500), QColor(30, 30, 128));
    // A height that 256 does not divide still leaves no row unpainted.
    const QImage odd = stripeImage(QSize(3, 301), 14);
    // Blue may stay level from one row to the next but never fall. A row left black between two
    // bands would drop it to 0 and be caught; with 301 rows the last one, 300 * 256 / 301, still
    // reaches 255.
    for (int y = 1; y < odd.height(); ++y)
        QVERIFY(odd.pixelColor(1, y).blue() >= odd.pixelColor(1, y - 1).blue());
    QCOMPARE(odd.pixelColor(2, 300), QColor(140, 140, 255));
}

void TestWindowLayout::aPartialRepaintPaintsTheSameStripesOnlyWhereAsked()
{
    const QSize size(50, 733);
    const QImage whole = stripeImage(size, 9);
    // Three kinds of clip: a single row at the top, a band of the full width that starts in
    // mid-image, and a corner that runs past the bottom edge, to row 739 of an image of 733.
    for (const QRect clip : {QRect(3, 0, 10, 1), QRect(0, 300, 50, 57), QRect(20, 700, 30, 40)}) {
        QImage part(size, QImage::Format_RGB32);
        // Stripes have equal red and green, so magenta cannot be mistaken for one; any pixel
        // painted outside the clip shows up.
        part.fill(Qt::magenta);
        QPainter painter(&part);
        paintStripes(painter, size, 9, clip);
        // The painter must be finished with the image before its pixels are read.
        painter.end();
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QColor expected = clip.contains(x, y) ? whole.pixelColor(x, y) : QColor(Qt::magenta);
                // A plain comparison with a failure message built only when needed: the loop
                // visits 36,650 pixels for each clip, and the message names the exact pixel.
                if (part.pixelColor(x, y) != expected)
                    QFAIL(qPrintable(u"pixel %1,%2 for clip at %3,%4"_s.arg(x).arg(y).arg(clip.x()).arg(clip.y())));
            }
    }
}

void TestWindowLayout::stripesShowThroughTransparentControlsOnly_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("at"); // inside the control, off its text
    QTest::addColumn<QColor>("colour"); // invalid: the stripes beneath
    // A default-constructed QColor is invalid, which the test reads as "expect whatever stripe
    // lies at this point".
    const QColor stripes;
    QTest::newRow("the sign X") << u"Label2"_s << QPoint(1, 1) << stripes;
    QTest::newRow("inside a counter's border") << u"lblScore2"_s << QPoint(2, 2) << stripes;
    QTest::newRow("the empty message line") << u"lblMessage"_s << QPoint(20, 20) << stripes;
    QTest::newRow("the clock picture's clear corner") << u"Image1"_s << QPoint(0, 0) << stripes;
    QTest::newRow("the first factor") << u"lblNum1"_s << QPoint(2, 2) << QColor(255, 255, 0);
    QTest::newRow("the second factor") << u"lblNum2"_s << QPoint(2, 2) << QColor(255, 255, 0);
    QTest::newRow("the answer box") << u"txtAnswer"_s << QPoint(10, 40) << QColor(255, 255, 128);
    QTest::newRow("cmdNext") << u"cmdNext"_s << QPoint(8, 8) << QColor(0, 192, 192);
    QTest::newRow("cmdExit") << u"cmdExit"_s << QPoint(8, 8) << QColor(192, 0, 192);
}

void TestWindowLayout::stripesShowThroughTransparentControlsOnly()
{
    QFETCH(QString, name);
    QFETCH(QPoint, at);
    QFETCH(QColor, colour);

    GameFixture game;
    // The third argument has to agree with the 5 given to stripeImage below, or the stripes
    // compared would be of another shade.
    game.start(u"Anna"_s, 4, 5);
    QWidget *surface = game.window->centralWidget();
    const QPoint point = control(game, name)->geometry().topLeft() + at;
    // Grabbing the surface draws it together with its child controls, so the pixel is what the
    // user would see at that point, whether it comes from the control or from the stripes behind
    // it.
    const QColor seen = surface->grab().toImage().pixelColor(point);
    // Built at the surface's present size, because the height of the bands depends on it.
    const QColor stripe = stripeImage(surface->size(), 5).pixelColor(point);
    if (colour.isValid()) {
        QCOMPARE(seen, colour);
        // Makes sure that the point can tell the two cases apart: if the stripe there happened to
        // have the control's colour, the match above would prove nothing.
        QVERIFY(seen != stripe);
    } else {
        QCOMPARE(seen, stripe);
    }
}

void TestWindowLayout::restoredWindowHasTheDesignedClientArea()
{
    GameFixture game;
    startGame(game, false);
    QVERIFY(game.window->isMaximized());
    // Remembers every control's place by its object name while the window is maximised, for
    // comparison once it is restored.
    QMap<QString, QRect> maximised;
    for (QWidget *w : game.window->centralWidget()->findChildren<QWidget *>())
        maximised.insert(w->objectName(), w->geometry());

    game.window->showNormal();
    // Restoring goes through the window system and may take effect later, hence the retrying
    // comparison. The designed client area is 792 x 554 pixels, and it is the central widget that
    // is measured, without the menu bar and frame.
    QTRY_COMPARE(inTwips(QRect({}, game.window->centralWidget()->size())), QRect(0, 0, 11880, 8310));
    for (QWidget *w : game.window->centralWidget()->findChildren<QWidget *>())
        QCOMPARE(w->geometry(), maximised.value(w->objectName())); // nothing is rearranged
}

void TestWindowLayout::iconPointerAndPictures()
{
    GameFixture game;
    startGame(game, true);
    QCOMPARE(game.window->windowIcon().availableSizes(), QList<QSize>{QSize(48, 48)});

    // Our pencil over the window, its point the hot spot.
    const QCursor pointer = game.window->centralWidget()->cursor();
    QCOMPARE(pointer.shape(), Qt::BitmapCursor);
    QCOMPARE(comparable(pointer.pixmap().toImage()), pictureOf(u"pointer-48"_s));
    QCOMPARE(pointer.hotSpot(), QPoint(0, 0));
    // A child widget takes over its parent's pointer unless it sets its own, so these must have
    // set the arrow themselves to keep the pencil off.
    for (const char16_t *name : {u"lblMessage", u"Label5", u"cmdNext"})
        QCOMPARE(control(game, QString::fromUtf16(name))->cursor().shape(), Qt::ArrowCursor);

    auto *next = game.button("cmdNext");
    QCOMPARE(shown(next->icon(), QIcon::Normal), pictureOf(u"next"_s));
    QCOMPARE(shown(next->icon(), QIcon::Disabled), pictureOf(u"next-disabled"_s));
    QCOMPARE(shown(game.button("cmdExit")->icon(), QIcon::Normal), pictureOf(u"exit"_s));
    auto *image = qobject_cast<QLabel *>(control(game, u"Image1"_s));
    QCOMPARE(comparable(image->pixmap().toImage()), pictureOf(u"clock"_s));
    QVERIFY(image->hasScaledContents());

    // The pressed picture shows while the enabled button is held down.
    QTest::mousePress(next, Qt::LeftButton);
    // The button swaps the picture of its Normal mode while it is held, so the same query gives
    // another image than before the press.
    QCOMPARE(shown(next->icon(), QIcon::Normal), pictureOf(u"next-pressed"_s));
    // Released over the button, so it counts as a click. The new question disables cmdNext, yet
    // the next check still holds, because shown() asks for the Normal picture by name of mode.
    QTest::mouseRelease(next, Qt::LeftButton);
    QCOMPARE(shown(next->icon(), QIcon::Normal), pictureOf(u"next"_s));
    QCOMPARE(game.caption("lblNum2"), u"8"_s);
}

// Run also on a screen of two device pixels to a pixel (QT_SCALE_FACTOR=2):
// there every picture is the one drawn at twice the pixels, not one blown up.
void TestWindowLayout::picturesAreDrawnForTheScreensPixels()
{
    GameFixture game;
    game.start();
    // At a ratio of 1 the suffix is empty and the plain pictures are expected; from 2 upwards it
    // is @2x, Qt's naming for double-density images.
    const qreal ratio = game.window->devicePixelRatioF();
    const QString density = ratio >= 2 ? u"@2x"_s : QString();
    auto *image = qobject_cast<QLabel *>(control(game, u"Image1"_s));
    QCOMPARE(image->pixmap().devicePixelRatio(), ratio);
    QCOMPARE(comparable(image->pixmap().toImage()), pictureOf(u"clock"_s + density));

    QAbstractButton *next = game.button("cmdNext");
    // grab draws at the screen's device pixels, so the picture must be found there pixel for
    // pixel; one scaled up from the plain size would not match. The button starts disabled, and
    // the answer that follows enables it, which changes the picture to look for.
    QVERIFY(showsPicture(next->grab().toImage(), u"next-disabled"_s + density));
    game.answer(u"24"_s);
    QVERIFY(showsPicture(next->grab().toImage(), u"next"_s + density));
    QVERIFY(showsPicture(game.button("cmdExit")->grab().toImage(), u"exit"_s + density));
}

// The states in which a button is drawn. Raised means enabled, not held down and without the
// focus, so that its edge can be checked with no focus frame.
enum class ButtonState { Raised, Pressed, Focused, Disabled };

void TestWindowLayout::graphicalButtonsShowAFlatFaceInTheirColour_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<ButtonState>("state");
    QTest::addColumn<QColor>("face");
    QTest::addColumn<QString>("picture");
    const QColor teal(0, 192, 192);
    const QColor purple(192, 0, 192);
    QTest::newRow("cmdNext") << u"cmdNext"_s << ButtonState::Raised << teal << u"next"_s;
    QTest::newRow("cmdNext pressed") << u"cmdNext"_s << ButtonState::Pressed << teal << u"next-pressed"_s;
    QTest::newRow("cmdNext focused") << u"cmdNext"_s << ButtonState::Focused << teal << u"next"_s;
    QTest::newRow("cmdNext disabled") << u"cmdNext"_s << ButtonState::Disabled << teal << u"next-disabled"_s;
    QTest::newRow("cmdExit") << u"cmdExit"_s << ButtonState::Raised << purple << u"exit"_s;
    // cmdExit has the same picture when it is held down; only its edge and focus frame change.
    // cmdNext has a picture of its own for that.
    QTest::newRow("cmdExit pressed") << u"cmdExit"_s << ButtonState::Pressed << purple << u"exit"_s;
    QTest::newRow("cmdExit focused") << u"cmdExit"_s << ButtonState::Focused << purple << u"exit"_s;
}

// Drawn with the style Qt uses on a Debian desktop, which would paint a light
// gradient over the button colour.
void TestWindowLayout::graphicalButtonsShowAFlatFaceInTheirColour()
{
    QFETCH(QString, name);
    QFETCH(ButtonState, state);
    QFETCH(QColor, face);
    QFETCH(QString, picture);
    // Checked first because the result depends on the style: under another one the faces could
    // come out flat for reasons that say nothing about this case.
    QCOMPARE(QApplication::style()->name(), u"fusion"_s);
    GameFixture game;
    game.start();
    auto *button = qobject_cast<QAbstractButton *>(control(game, name));
    // cmdNext starts disabled while a question waits. Enabling it directly avoids giving an
    // answer, which would also move the focus.
    if (state != ButtonState::Disabled)
        button->setEnabled(true);
    // In the other states the focus is put in the answer box on purpose, so that a frame found on
    // the button can only come from the press.
    if (state == ButtonState::Focused)
        button->setFocus();
    else
        game.txtAnswer()->setFocus();
    if (state == ButtonState::Pressed)
        QTest::mousePress(button, Qt::LeftButton);
    const QImage image = button->grab().toImage();
    if (state == ButtonState::Pressed)
        button->setDown(false); // released off the button: no click

    int faceful = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            faceful += image.pixelColor(x, y) == face;
    // More than seven tenths of the pixels must have the exact face colour, in whole numbers to
    // avoid rounding: cmdNext's 121 x 73 = 8833 pixels need at least 6184. The rest is left for
    // picture, caption, edge and focus frame.
    QVERIFY2(faceful * 10 > image.width() * image.height() * 7, qPrintable(QString::number(faceful)));
    // A raised edge, light above and dark below; held down, the reverse.
    const bool sunken = state == ButtonState::Pressed;
    const QColor above = image.pixelColor(0, 0);
    const QColor below = image.pixelColor(image.width() - 1, image.height() - 1);
    QCOMPARE(above, sunken ? QColor(Qt::black) : QColor(Qt::white));
    QCOMPARE(below, sunken ? QColor(Qt::white) : QColor(Qt::black));
    // The dotted focus frame runs down the left of the face, 3 pixels in; a
    // button held down has taken the focus.
    int dotted = 0;
    // Leaves out 8 rows at the top and bottom, so that the dark edge of the button is not counted
    // as part of the dotted frame.
    for (int y = 8; y < image.height() - 8; ++y)
        dotted += image.pixelColor(3, y) == Qt::black;
    QCOMPARE(dotted > 0, state == ButtonState::Focused || state == ButtonState::Pressed);
    QVERIFY(showsPicture(image, picture));
}

void TestWindowLayout::menuBarEntriesAreInOrderAndOnlyNextActs()
{
    GameFixture game;
    startGame(game, false);
    // The restored window is the narrower one, so the check that every entry fits is made where
    // room is scarcest.
    game.window->showNormal();
    QMenuBar *bar = game.window->menuBar();
    QStringList names;
    for (QAction *entry : bar->actions()) {
        names << entry->objectName();
        QVERIFY(entry->isEnabled() && entry->isVisible());
        QVERIFY(entry->shortcut().isEmpty());
        QVERIFY2(!entry->text().isEmpty(), qPrintable(entry->objectName()));
        // Every entry fits the restored window: none hides behind an overflow button.
        QTRY_VERIFY(bar->rect().contains(bar->actionGeometry(entry)));
    }
    QCOMPARE(names, (QStringList{u"wp"_s, u"Ciao"_s, u"a"_s, u"Next"_s}));
    QCOMPARE(bar->actions().last()->text(), u"nuovo"_s);
    QMenu *wp = bar->actions().first()->menu();
    QVERIFY(wp);
    QCOMPARE(wp->actions().size(), 1);
    QCOMPARE(wp->actions().first()->objectName(), u"v"_s);

    QAction *v = wp->actions().first();
    // Sets off every entry except Next; the first one is represented by the single item of its
    // menu. Afterwards the dialogs, the question and the running game must all be as they were.
    for (QAction *entry : {v, bar->actions().at(1), bar->actions().at(2)})
        entry->trigger();
    QCOMPARE(game.dialogs.shown().size(), std::size_t(2)); // the name prompt and the greeting, nothing since
    QCOMPARE(game.caption("lblNum2"), u"4"_s);
    QVERIFY(!game.window->hasEnded());
}

void TestWindowLayout::screenReadersHearValuesAndRoles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("spokenName"); // empty: the control's own caption
    QTest::addColumn<QString>("description");
    // Left empty on purpose: for a label the test puts in the text shown at that moment, so these
    // rows need not know the values the game has written.
    const QString caption;
    QTest::newRow("first factor") << u"lblNum1"_s << caption << u"primo fattore"_s;
    QTest::newRow("second factor") << u"lblNum2"_s << caption << u"secondo fattore"_s;
    QTest::newRow("verdict") << u"lblMessage"_s << caption << u"esito della risposta"_s;
    // Its design tooltip stays for the ear, after its role.
    QTest::newRow("score") << u"lblScore"_s << caption
                           << u"risposte esatte, il tuo punteggio. Questo è il tuo punteggio. Forza con il  record"_s;
    QTest::newRow("wrong answers") << u"lblScore1"_s << caption << u"risposte errate"_s;
    QTest::newRow("all answers") << u"lblScore2"_s << caption << u"risposte totali"_s;
    QTest::newRow("clock") << u"lblconto"_s << caption << u"tempo restante"_s;
    QTest::newRow("player") << u"lblnome1"_s << caption << u"nome dello sfidante"_s;
    QTest::newRow("record holder") << u"lblnome"_s << caption << u"nome di chi ha il record"_s;
    QTest::newRow("record score") << u"lblpunti"_s << caption << u"punteggio del record"_s;
    // The question and the verdict, short, for the ear only; each description
    // within its name, which a reader does not repeat.
    QTest::newRow("answer box") << u"txtAnswer"_s << u"6 per 4"_s << u"6 per 4"_s;
    // The test answers 6 x 4 correctly before it listens, which is why the button speaks the
    // verdict instead of its own caption.
    QTest::newRow("next question") << u"cmdNext"_s << u"Esatto!"_s << u"Esatto!"_s;
    // Buttons are read by the captions they show.
    QTest::newRow("exit") << u"cmdExit"_s << u"Exit"_s << u"Ti prego resta ancora, forse riuscirai a farmi uscire "_s;
}

void TestWindowLayout::screenReadersHearValuesAndRoles()
{
    QFETCH(QString, name);
    QFETCH(QString, spokenName);
    QFETCH(QString, description);

    GameFixture game;
    startGame(game, true);
    QWidget *widget = control(game, name);
    // Overrides the row's name for every label, since a label is to be read by its text. The other
    // controls keep the name from the table.
    if (auto *label = qobject_cast<QLabel *>(widget))
        spokenName = label->text();
    // Qt keeps the interface in a cache of its own and cleans it up with the widget, so it must
    // not be deleted here.
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(reader);
    QCOMPARE(reader->text(QAccessible::Name), spokenName);
    QCOMPARE(reader->text(QAccessible::Description), description);

    // A name on a label would hide its text from the reader; only the picture has one.
    for (QLabel *label : game.window->findChildren<QLabel *>())
        QVERIFY2(label->accessibleName().isEmpty() || label->objectName() == u"Image1"_s,
                 qPrintable(label->objectName()));
}

// Creates the QApplication that the widgets need and runs the slots. The class is declared in a
// .cpp file, so the generated moc code has to be included after it for its slots to be found.
QTEST_MAIN(TestWindowLayout)
#include "tst_windowlayout.moc"
