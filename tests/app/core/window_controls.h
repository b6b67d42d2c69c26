// Whether the frameless window can be moved, minimised, maximised and closed from what a page
// shows: the visible window title bar under `root`, a drag on its move area and a click on each
// window button, against a recording window frame. Empty when everything works, else the fault.
#pragma once

#include "core/platform/recording_window_frame.h"
#include "core/platform/window_frame.h"
#include "core/widgets/window_title_bar.h"

#include <QApplication>
#include <QTest>

namespace kelmar::test {

inline QString windowControlsFault(QWidget *root) {
    WindowTitleBar *bar = nullptr;
    for (WindowTitleBar *each : root->findChildren<WindowTitleBar *>())
        if (each->isVisible() && each->width() > 0)
            bar = bar ? bar : each;
    if (!bar)
        return QStringLiteral("no window title bar shown");
    auto *frame = new platform::RecordingWindowFrame;
    auto previous = platform::replaceWindowFrame(std::unique_ptr<platform::WindowFrame>(frame));
    QString fault;
    auto *move = bar->findChild<QWidget *>(QStringLiteral("TitleBarMoveArea"));
    if (!move || !move->isVisible() || move->width() < 40) {
        fault = QStringLiteral("no move area");
    } else {
        const QPoint at(4, move->height() / 2);
        QTest::mousePress(move, Qt::LeftButton, {}, at);
        QTest::mouseMove(move, at + QPoint(QApplication::startDragDistance() + 10, 0));
        QTest::mouseRelease(move, Qt::LeftButton, {},
                            at + QPoint(QApplication::startDragDistance() + 10, 0));
        if (!frame->calls.contains(QStringLiteral("startDrag")))
            fault = QStringLiteral("the move area does not move the window");
    }
    const struct {
        const char *name;
        const char *call;
    } buttons[] = {{"TitleBarMinimizeButton", "minimize"},
                   {"TitleBarMaximizeButton", "maximize"},
                   {"TitleBarCloseButton", "close"}};
    for (const auto &button : buttons) {
        if (!fault.isEmpty())
            break;
        auto *w = bar->findChild<QWidget *>(QString::fromLatin1(button.name));
        if (!w || !w->isVisible() || w->mapTo(root, QPoint(w->width(), 0)).x() > root->width()) {
            fault = QStringLiteral("no ") + QString::fromLatin1(button.name);
            break;
        }
        frame->calls.clear();
        QTest::mouseClick(w, Qt::LeftButton);
        if (frame->calls != QStringList{QString::fromLatin1(button.call)})
            fault = QString::fromLatin1(button.name) + QStringLiteral(" does not ") +
                    QString::fromLatin1(button.call);
    }
    platform::replaceWindowFrame(std::move(previous));
    return fault;
}

} // namespace kelmar::test
