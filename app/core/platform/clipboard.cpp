/*
 * Puts text on the system clipboard, reached through a slot whose implementation can be replaced.
 */
#include "core/platform/clipboard.h"

#include "core/platform/seam_slot.h"

#include <QClipboard>
#include <QGuiApplication>

namespace kelmar::platform {

void QtClipboard::setText(const QString &text) {
    // Without a clipboard the text is dropped, and the caller gets no sign of it.
    if (QClipboard *board = QGuiApplication::clipboard())
        board->setText(text);
}

namespace {
detail::SeamSlot<Clipboard, QtClipboard> &slot() {
    static detail::SeamSlot<Clipboard, QtClipboard> s;
    return s;
}
} // namespace

Clipboard &clipboard() {
    return slot().get();
}

std::unique_ptr<Clipboard> replaceClipboard(std::unique_ptr<Clipboard> next) {
    return slot().replace(std::move(next));
}

} // namespace kelmar::platform
