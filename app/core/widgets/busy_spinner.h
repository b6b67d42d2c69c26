// A small turning arc that says work is under way, in the colour given, over whatever is behind
// it. It turns only while shown and lets clicks through to the widget below. `showInButton`
// puts one in place of a button's label while the button's work runs.
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

class QAbstractButton;

namespace kelmar {

class BusySpinner final : public QWidget {
    Q_OBJECT
public:
    BusySpinner(const QColor &color, int side, QWidget *parent = nullptr);
    bool isTurning() const { return m_timer.isActive(); }

    // While `busy`, `button` shows a centred spinner of `side` in `color` and neither text nor
    // icon; otherwise `label` and the icon it had. The spinner is the button's child named
    // "<button's name>Spinner". A busy button is disabled; when it is no longer busy, its owner
    // gives it back its enabled state.
    static void showInButton(QAbstractButton *button, bool busy, const QString &label,
                             const QColor &color = Qt::white, int side = 20);
    // While `busy`, `button` reads `busyLabel` with a turning spinner in `color` in place of its
    // icon, and is disabled as above; otherwise `label` and its icon.
    static void showBesideLabel(QAbstractButton *button, bool busy, const QString &label,
                                const QString &busyLabel, const QColor &color = Qt::white);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    QTimer m_timer;
    int m_angle = 0;
};

} // namespace kelmar
