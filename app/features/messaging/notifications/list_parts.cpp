/*
 * Builds the small widgets the lists have in common and runs their loads in the background. The
 * widgets are returned without a parent, for the caller to place in a layout. A load passed to
 * runQuietly() is wrapped in a coroutine that ends its failures in the log, so nothing reaches the
 * caller.
 */
#include "features/messaging/notifications/list_parts.h"

#include "core/theme/material_icons.h"
#include "features/shared/widgets/membership_ui.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kelmar::messaging {

namespace {

// Takes the task by value, so the coroutine's own frame keeps it alive until it ends. The second
// handler catches what does not derive from std::exception, which has no text to print.
QCoro::Task<> quietly(QCoro::Task<> task) {
    try {
        co_await task;
    } catch (const std::exception &e) {
        qWarning().noquote() << QStringLiteral("List load failed: ") + QString::fromUtf8(e.what());
    } catch (...) {
        qWarning().noquote() << QStringLiteral("List load failed");
    }
}

} // namespace

QWidget *emptyListView(const QString &icon, const QString &title, const QString &text) {
    auto *view = new QWidget;
    auto *column = new QVBoxLayout(view);
    column->addStretch();
    auto *picture = new QLabel;
    picture->setPixmap(
        core::MaterialIcons::pixmap(icon, 80, QColor(0x9A, 0xA3, 0xB4), core::IconStyle::Outlined));
    picture->setAlignment(Qt::AlignCenter);
    column->addWidget(picture);
    for (const auto &[line, css] :
         {std::pair{title, QStringLiteral("font-size:18px;font-weight:600;")},
          std::pair{text, QStringLiteral("font-size:14px;color:#5A6B7C;")}}) {
        QLabel *label = membership_ui::styledLabel(line, css);
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
    }
    column->addStretch();
    return view;
}

QWidget *loadingMoreRow(const QString &objectName) {
    auto *row = new QWidget;
    row->setObjectName(objectName);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 12, 0, 12);
    auto *spinner = new QProgressBar;
    // An equal minimum and maximum turn the bar into a busy indicator that shows no progress.
    spinner->setRange(0, 0);
    spinner->setFixedSize(24, 24);
    spinner->setTextVisible(false);
    line->addStretch();
    line->addWidget(spinner);
    line->addStretch();
    return row;
}

QLabel *plainTextLabel(const QString &text, const QString &objectName, int pixelSize,
                       const QColor &color, QFont::Weight weight) {
    auto *label = new QLabel(text);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    // A default-constructed colour is invalid and leaves the label with the text colour it
    // inherits.
    if (color.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
    return label;
}

// With a maximum of 1000 and a distance of 200 this holds from 800 on. A list too short to scroll
// has both value and maximum at 0 and is always near its end.
bool nearEnd(const QScrollBar *bar, int distance) {
    return bar->value() >= bar->maximum() - distance;
}

// The task is already running when it gets here, as QCoro tasks start when called. Letting go of
// the handle does not cancel it: the coroutine carries on and frees itself when done.
void runQuietly(QCoro::Task<> task) {
    auto running = quietly(std::move(task));
    Q_UNUSED(running);
}

} // namespace kelmar::messaging
