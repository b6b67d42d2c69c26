// Small pieces both help-desk screens build from: the page header, cards, headings, the
// message box of either side, the empty and error panels. Every user text is shown as plain
// text, never as rich text.
#pragma once

#include "features/support/models/support_models.h"

#include <QCoro/QCoroTask>

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include <functional>

class QBoxLayout;
class QVBoxLayout;

namespace kelmar::support::ui {

// A label that never reads its text as markup.
QLabel *plainLabel(const QString &text, QWidget *parent, const QString &style = {});
// A one-line plain text that ends in "…" when cut and then shows whole in its tooltip.
QLabel *elidedLabel(const QString &text, QWidget *parent, const QString &style = {});
// A header row: back arrow, the title, then the actions added by the caller.
QBoxLayout *pageHeader(QWidget *page, const QString &title);
QFrame *card(QWidget *parent, const QString &objectName = {});
QLabel *heading(const QString &text, QWidget *parent, int size = 16);
// The message box: the tint by kind (internal note amber, staff primary, customers secondary),
// the sender (with " • internal note"), the text, the delivery status and the time as stored.
QFrame *messageBox(const SupportMessage &message, QWidget *parent, bool alignBySide);
// A centred title and line, as the empty panels say "Select a ticket" and so on.
QWidget *emptyPanel(const QString &title, const QString &text, QWidget *parent);
// A centred message with a "Retry" button under it.
QWidget *errorBlock(const QString &message, std::function<void()> retry, QWidget *parent);
// A small row of a count, a label and an icon in its colour.
QFrame *metricTile(const QString &label, const QString &value, const QString &icon,
                   const QColor &color, QWidget *parent);
void clearLayout(QLayout *layout);

struct PickedFile {
    QByteArray bytes;
    QString name;
};
// One file of any type through the file dialog; nothing when cancelled or empty.
QCoro::Task<std::optional<PickedFile>> pickAttachment();
// Stores the file on the ticket; the failure's text, or empty on success.
QCoro::Task<QString> attachPicked(PickedFile file, QString ticketId);

} // namespace kelmar::support::ui
