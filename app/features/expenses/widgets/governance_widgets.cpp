/*
 * Builds the common look of the governance screens: a themed page ground, painted cards, badges
 * and tappable rows, plus the review conversation with its reply box. A page wraps itself with
 * addGovernanceShell, turns the dashboard's asynchronous state into a widget through
 * governanceStateView and can stack rows in one scrolling column. The helpers return widgets
 * without a parent, and the layout or scroll area that receives them makes them part of its tree.
 * A sent reply goes to the service and then invalidates the dashboard provider, so the thread
 * itself never appends the new message.
 */
#include "features/expenses/widgets/governance_widgets.h"
#include "core/time/association_time.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/loading_view.h"

#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/growing_text_edit.h"
#include "features/expenses/pages/expenses_pages.h"
#include "features/expenses/providers/financial_governance_providers.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelmar::expenses {

namespace {
QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(alpha);
    return c;
}

// Fonts in place of per-widget style sheets, which cost more than the rest of a row to apply.
void setBold(QWidget *w, QFont::Weight weight = QFont::Bold, int pixelSize = 0) {
    // Starts from the widget's current font, so family and style stay. A pixelSize of 0 keeps the
    // size as well.
    QFont f = w->font();
    f.setWeight(weight);
    if (pixelSize > 0)
        f.setPixelSize(pixelSize);
    w->setFont(f);
}

// Style sheets take colours as text. The colour's own alpha is ignored in favour of the argument,
// so 0.10 ends the result with ",0.1)".
QString rgba(const QColor &c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}
} // namespace

FinancialGovernanceShell::FinancialGovernanceShell(const QString &title, QList<QWidget *> actions,
                                                   QWidget *parent)
    : MeetingsShell(title, QString(), std::move(actions), {}, true, 24, parent) {
    setObjectName(QStringLiteral("governanceShell"));
    // Without this the Window colour set by applyGround would not be painted behind the shell's
    // content.
    setAutoFillBackground(true);
    applyGround();
    // The title label belongs to the base class and is reached by object name. If that name
    // changes, the title just keeps its normal weight.
    if (auto *label = findChild<QLabel *>(QStringLiteral("billingShellTitle"))) {
        QFont f = label->font();
        f.setWeight(QFont::ExtraBold);
        label->setFont(f);
    }
}

// Picks the ground colour for the current theme. It runs once at construction and again from
// event() on each palette or style change, so it must be cheap and must settle when nothing
// differs.
void FinancialGovernanceShell::applyGround() {
    const bool dark = core::AppTheme::current().palette().isDark();
    const QColor ground = dark ? QColor(0x0A, 0x0C, 0x10) : QColor(0xF8, 0xFA, 0xFF);
    // Setting the palette sends a palette change of its own: set it only when it differs.
    if (palette().color(QPalette::Window) == ground)
        return;
    // This assignment comes back through event() as a PaletteChange. The second pass finds the
    // colour already equal and returns, which ends the recursion after one round.
    QPalette p = palette();
    p.setColor(QPalette::Window, ground);
    setPalette(p);
}

bool FinancialGovernanceShell::event(QEvent *event) {
    // The base class reacts first, so the ground is compared with the palette it leaves behind.
    // Its result is returned unchanged, as applying the ground does not consume the event.
    const bool handled = MeetingsShell::event(event);
    // A theme switch reaches an open page as a change of the application's palette and style.
    switch (event->type()) {
    case QEvent::ApplicationPaletteChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        applyGround();
        break;
    default:
        break;
    }
    return handled;
}

GovernanceCard::GovernanceCard(QWidget *child, QWidget *parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("governanceCard"));
    // Must exist before applySpacing() runs, since that method uses the column without a check.
    m_column = new QVBoxLayout(this);
    m_column->setSpacing(10);
    // A null child is allowed and gives an empty card.
    if (child)
        m_column->addWidget(child);
    applySpacing();
}

void GovernanceCard::paintEvent(QPaintEvent *) {
    const auto &palette = core::AppTheme::current().palette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A soft shadow: two faint rounded rectangles a little below the card.
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -3.5);
    // The insets leave room for the shadow inside the widget. The card ends 3.5 px above the
    // bottom edge, so the first rectangle, moved down by 2.5, still ends 1 px inside. The second
    // is 1 px wider on each side, which leaves 0.5 of the 1.5 px side inset.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 10));
    p.drawRoundedRect(r.translated(0, 2.5), 20, 20);
    p.setBrush(QColor(0, 0, 0, 6));
    p.drawRoundedRect(r.adjusted(-1, 0, 1, 0).translated(0, 1.5), 21, 21);
    // Drawn last so that the opaque parts of the card cover the shadow and only its rim shows. The
    // palette is read at each paint, so a repaint after a theme switch uses the new colours.
    p.setBrush(palette.surface);
    p.setPen(QPen(palette.cardBorder(), 1));
    p.drawRoundedRect(r, 20, 20);
}

void GovernanceCard::applySpacing() {
    // The width that counts is the window's, not the card's, so cards of different widths in one
    // window share the same padding. Until the card is placed in a window, window() is the card
    // itself, and the choice made in the constructor is provisional.
    const QWidget *w = window();
    const int inner = (w ? w->width() : width()) >= wideWidth ? 18 : 12;
    m_column->setContentsMargins(inner, inner, inner, inner);
}

void GovernanceCard::showEvent(QShowEvent *event) {
    QFrame::showEvent(event);
    // By now the card sits in its real window, so the provisional padding from the constructor is
    // corrected here.
    applySpacing();
}

void GovernanceCard::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    applySpacing();
}

GovernanceStatusBadge::GovernanceStatusBadge(const QString &label, const QColor &color,
                                             QWidget *parent)
    : QLabel(label, parent)
    , m_color(color) {
    setObjectName(QStringLiteral("governanceStatusBadge"));
    setBold(this, QFont::Bold, 11);
    // The wide side margins keep the text clear of the rounded ends drawn in paintEvent.
    setContentsMargins(10, 3, 10, 3);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
    // Keeps the badge at the size of its text when a layout has space to spare.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The inner block ends the painter before QLabel opens its own to draw the text, because a widget
// may have only one active painter at a time. The pill has to come first, or it would tint the
// text.
void GovernanceStatusBadge::paintEvent(QPaintEvent *event) {
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel of inset centres the 1 px outline on whole pixels. A badge 21 px high gives
        // a rectangle 20 high and a radius of 10, so the ends are full half circles.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(withAlpha(m_color, 0.28), 1));
        p.setBrush(withAlpha(m_color, 0.12));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
    QLabel::paintEvent(event);
}

// The page must not have a layout yet, as a widget accepts only one. Adding the shell to the
// layout makes the page its owner, and the returned pointer is for filling it.
FinancialGovernanceShell *addGovernanceShell(QWidget *page, const QString &title,
                                             QList<QWidget *> actions) {
    auto *shell = new FinancialGovernanceShell(title, std::move(actions));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shell);
    return shell;
}

// An error wins over a value: a state holding both shows the message, not the data. With neither,
// the loading view appears. `build` is called only when there is a value and no error.
QWidget *governanceStateView(
    const core::AsyncValue<FinancialGovernanceDashboardData> &state,
    const std::function<QWidget *(const FinancialGovernanceDashboardData &)> &build) {
    if (state.hasValue() && !state.hasError())
        return build(state.value());
    if (state.hasError())
        return governanceMessageView(governanceErrorText(state.error()));
    return governanceLoadingView();
}

QWidget *governanceLoadingView() {
    return core::loadingView(QStringLiteral("governanceLoading"));
}

QLabel *governanceMessageView(const QString &text) {
    auto *label = new QLabel(text);
    // Error texts can contain angle brackets, which automatic format detection might take for
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("governanceMessage"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// Takes over the rows in the order given. The stretch after them keeps a short list at the top
// instead of spreading it over the height.
QWidget *governanceScrollColumn(const QList<QWidget *> &rows, const QMargins &margins) {
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(margins);
    column->setSpacing(10);
    for (QWidget *w : rows)
        column->addWidget(w);
    column->addStretch();
    auto *scroll = new QScrollArea;
    // Lets the inner widget follow the viewport's width, so wrapped labels reflow when the window
    // is resized.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(inner);
    return scroll;
}

// Cuts the first "Exception: " (11 characters) wherever it stands and keeps the text around it, so
// "Exception: Not allowed" becomes "Not allowed". Text without it passes unchanged.
QString governanceErrorText(QString text) {
    const int at = text.indexOf(QLatin1String("Exception: "));
    if (at >= 0)
        text.remove(at, 11);
    return text;
}

QString _date(const QDateTime &time) {
    return core::AssociationTime::date(time);
}

QString _dateTime(const QDateTime &time) {
    return core::AssociationTime::dateTime(time);
}

// The round tinted avatar with its icon, drawn once per icon and colour.
static QPixmap avatarPixmap(const QString &icon, const QColor &tint) {
    static QHash<QString, QPixmap> cache;
    // The tint's name is "#rrggbb" without alpha, so tints that differ only in alpha share one
    // entry. Entries stay for the life of the process, one for each pair of icon and colour.
    const QString key = icon + tint.name();
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QPixmap pm(40, 40);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(tint, 0.14));
    p.drawEllipse(QRectF(0, 0, 40, 40));
    // An icon of 20 in a circle of 40 leaves 10 on each side, hence the offset.
    p.drawPixmap(10, 10, core::MaterialIcons::pixmap(icon, 20, tint));
    // Painting has to finish before the pixmap is copied into the cache. After that the copies
    // share their pixels, so a hit costs little.
    p.end();
    cache.insert(key, pm);
    return pm;
}

// Lays out avatar, two lines of text and an optional trailing widget, which the tile then owns.
// The texts take all spare width, which pushes the trailing widget to the right edge.
GovernanceTile::GovernanceTile(const QString &icon, const QColor &tint, const QString &title,
                               const QString &subtitle, QWidget *trailing,
                               std::function<void()> onTap, QWidget *parent)
    : QFrame(parent)
    , m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("governanceTile"));
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *avatar = new QLabel;
    avatar->setFixedSize(40, 40);
    avatar->setPixmap(avatarPixmap(icon, tint));
    row->addWidget(avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // A long title ends in "…" and shows whole in the tooltip.
    auto *t = new ElidedLabel;
    t->setText(title);
    t->setTextFormat(Qt::PlainText);
    t->setObjectName(QStringLiteral("tileTitle"));
    setBold(t);
    texts->addWidget(t);
    auto *s = new QLabel(subtitle);
    s->setTextFormat(Qt::PlainText);
    s->setObjectName(QStringLiteral("tileSubtitle"));
    s->setWordWrap(true);
    QFont small = s->font();
    small.setPixelSize(12);
    s->setFont(small);
    QPalette muted = s->palette();
    muted.setColor(QPalette::WindowText, core::AppTheme::current().palette().mutedText());
    s->setPalette(muted);
    texts->addWidget(s);
    row->addLayout(texts, 1);
    if (trailing)
        row->addWidget(trailing);
}

void GovernanceTile::mouseReleaseEvent(QMouseEvent *event) {
    QFrame::mouseReleaseEvent(event);
    // The release must be inside the tile, so pressing and then dragging off cancels the tap. An
    // empty callback is allowed. The call comes last because it may lead to the tile being
    // removed.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && m_onTap)
        m_onTap();
}

// The page is created only once a navigator is found. Without one, the call does nothing.
void openGovernanceDetails(QWidget *from, const QString &recordId,
                           FinancialGovernanceRecordType type) {
    if (auto *nav = core::AppNavigator::of(from))
        nav->push(new ExpenseDetailsPage(recordId, type));
}

// Lays out the messages once, in the order received, then the reply box and its button. The
// record's id and type are kept only for _send().
ReviewThread::ReviewThread(FinancialGovernanceRecordType type, QString recordId,
                           QList<FinancialReviewMessage> messages, QWidget *parent)
    : QWidget(parent)
    , m_type(type)
    , m_recordId(std::move(recordId)) {
    setObjectName(QStringLiteral("reviewThread"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *heading = new QLabel(QStringLiteral("Review conversation"));
    heading->setStyleSheet(QStringLiteral("font-size:16px;font-weight:800;"));
    column->addWidget(heading);
    if (messages.isEmpty())
        column->addWidget(new QLabel(QStringLiteral("No review query has been added yet.")));
    // Queries from an administrator take the colour of the queried status and other messages that
    // of the pending one, both at a tenth of full strength.
    const QColor amber = FinancialGovernanceStatusX::color(FinancialGovernanceStatus::queried);
    const QColor blue = FinancialGovernanceStatusX::color(FinancialGovernanceStatus::pending);
    for (const FinancialReviewMessage &m : messages) {
        auto *box = new QFrame;
        box->setObjectName(QStringLiteral("reviewMessage"));
        // Makes the kind of message readable from outside as a dynamic property, besides the
        // background colour.
        box->setProperty("adminQuery", m.isAdminQuery);
        box->setStyleSheet(QStringLiteral("QFrame#reviewMessage{background:%1;border-radius:14px;}")
                               .arg(rgba(m.isAdminQuery ? amber : blue, 0.10)));
        auto *inner = new QVBoxLayout(box);
        inner->setContentsMargins(12, 12, 12, 12);
        auto *author = new QLabel(m.createdByName);
        author->setStyleSheet(QStringLiteral("font-weight:800;"));
        inner->addWidget(author);
        auto *text = new QLabel(m.message);
        text->setWordWrap(true);
        text->setTextFormat(Qt::PlainText);
        inner->addWidget(text);
        auto *when = new QLabel(_dateTime(m.createdAt));
        when->setStyleSheet(QStringLiteral("font-size:12px;"));
        inner->addWidget(when);
        column->addWidget(box);
    }
    // One line tall at first, growing with its text up to three.
    m_composer = new core::GrowingTextEdit(1, 3);
    m_composer->setObjectName(QStringLiteral("reviewComposer"));
    m_composer->setPlaceholderText(QStringLiteral("Add clarification or response"));
    column->addWidget(m_composer);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    m_send =
        new QPushButton(core::MaterialIcons::icon(QStringLiteral("reply"),
                                                  core::AppTheme::current().palette().onPrimary),
                        QStringLiteral("Send response"));
    m_send->setObjectName(QStringLiteral("sendResponseButton"));
    // The returned task is dropped and the coroutine runs on by itself, so _send() must handle its
    // own failures and the possible end of this widget.
    connect(m_send, &QPushButton::clicked, this, [this] { _send(); });
    actions->addWidget(m_send);
    column->addLayout(actions);
}

// Sends the reply and reports the outcome. The widget can be destroyed while the call is waiting,
// so everything needed afterwards is either a local copy or reached through the guarded pointer.
QCoro::Task<> ReviewThread::_send() {
    const QString text = m_composer->toPlainText();
    // Blank text is dropped silently. Otherwise the text goes to the service as typed, with outer
    // spaces kept.
    if (text.trimmed().isEmpty())
        co_return;
    QPointer<ReviewThread> self(this);
    m_sending = true;
    // Disabled until the call ends, so a second click cannot send the same reply twice.
    m_send->setEnabled(false);
    const auto service = core::ProviderScope::root().read(financialGovernanceServiceProvider);
    const QString id = m_recordId;
    const FinancialGovernanceRecordType type = m_type;
    QString failure;
    try {
        QCoro::Task<> add = service->addReviewMessage(text, id, type);
        co_await add;
    } catch (const std::exception &e) {
        failure = governanceErrorText(QString::fromUtf8(e.what()));
    }
    if (failure.isEmpty()) {
        if (self)
            self->m_composer->clear();
        // Done even when the thread is gone, because the message was stored and the dashboard data
        // no longer matches it.
        core::ProviderScope::root().invalidate(financialGovernanceDashboardProvider);
    } else if (self) {
        // The composer is not cleared on failure, so the reply can be sent again without retyping.
        if (auto *nav = core::AppNavigator::of(self))
            nav->showSnackBarMessage(failure);
    }
    // Checked again, since refreshing the dashboard may already have replaced this thread.
    if (self) {
        self->m_sending = false;
        self->m_send->setEnabled(true);
    }
}

} // namespace kelmar::expenses
