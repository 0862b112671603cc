#pragma once
// A notice for the screen reader alone: an empty widget that no one sees,
// exposed to assistive technology as a notification. Each time it is shown
// with a text, a screen reader such as Orca says "notifica" and the text,
// ahead of whatever it says next.

#include <QString>
#include <QWidget>

class SpokenNotice final : public QWidget {
    Q_OBJECT

public:
    explicit SpokenNotice(QWidget *parent);

    void say(const QString &text);

    // Makes every SpokenNotice a notification to assistive technology; safe
    // to call more than once.
    static void exposeToScreenReaders();
};
