/*
 * Lists an association's pending join requests and lets the user accept, query or reject them.
 * _loadRequests reads the rows and calls sync, which rebuilds the visible content from the loading
 * flag, the error and the rows, in that order of priority. After a successful read a realtime
 * channel is opened, and its changes trigger silent reloads. The actions are coroutines that ask
 * for input or check the plan limit, show a loading dialog, call the services and finish in
 * reportOutcome. Since the page can be destroyed during a wait, code that touches it afterwards
 * tests a guarded pointer first.
 */
#include "features/members/pages/pending_requests_page.h"
#include "core/services/count_text.h"

#include "core/backend/backend_client.h"
#include "core/backend/realtime_channel.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/services/service_support.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "features/billing/pages/subscription_billing_page.h"
#include "features/billing/widgets/billing_loading_state.h"
#include "features/members/services/email_service.h"
#include "features/shared/widgets/membership_ui.h"

#include <QDebug>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::members {

using membership_ui::styledLabel;

namespace {

// Display time of this page's snack bars: 4000 ms is four seconds.
constexpr std::chrono::milliseconds kSnack{4000};

// A failure's text as the snack bars show it.
QString failureText(std::exception_ptr error) {
    // An exception_ptr can only be inspected by throwing it again. A std::exception gives its own
    // message, read as UTF-8, and other types fall through to the fixed text. The pointer must not
    // be null; the callers pass std::current_exception() from inside a catch block.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

QString fullName(const QJsonObject &r) {
    return r.value("first_name").toString() + QLatin1Char(' ') + r.value("last_name").toString();
}

QString initials(const QJsonObject &r) {
    // "ada" and "king" give "AK". A missing field reads as an empty string, so a row with one name
    // gives one letter.
    return (r.value("first_name").toString().left(1) + r.value("last_name").toString().left(1))
        .toUpper();
}

// The signed-in user's association (empty without one).
struct Own {
    // Separates the two reasons for an empty association id, nobody signed in or a user without an
    // association, which the callers report with different messages.
    bool signedIn = false;
    QString associationId;
};

// Queries the user's row only when someone is signed in. A missing row and a null column both
// leave the id empty, so callers must test signedIn first and the id second.
QCoro::Task<Own> ownAssociation() {
    Own own;
    own.signedIn = service_support::signedInUserId(nullptr).has_value();
    if (own.signedIn) {
        auto ownUserRowTask = membership_ui::ownUserRow(QStringLiteral("association_id"));
        const std::optional<QJsonObject> row = co_await ownUserRowTask;
        if (row)
            own.associationId = row->value(QStringLiteral("association_id")).toString();
    }
    co_return own;
}

QPushButton *button(const QString &text, const QString &name, const QString &css) {
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    b->setStyleSheet(css);
    return b;
}

// The filled styles have fixed colours and can be constants. The outlined and muted ones depend on
// the theme and are therefore built at each call.
const QString kGreenFilled = QStringLiteral(
    "QPushButton{background:#10B981;color:white;border:none;border-radius:10px;padding:10px;"
    "font-weight:600;}");
const QString kRedFilled = QStringLiteral(
    "QPushButton{background:#EF4444;color:white;border:none;border-radius:10px;padding:10px;"
    "font-weight:600;}");
const QString kPurpleFilled = QStringLiteral(
    "QPushButton{background:#7C3AED;color:white;border:none;border-radius:10px;padding:10px;"
    "font-weight:600;}");
// Looks the palette up on each call, so a widget built after a theme change gets the new colours.
const core::AppPalette &pal() {
    return core::AppTheme::current().palette();
}

// An outlined button in `color` on whatever ground it stands, in either theme.
QString outlined(const QColor &color) {
    // The marker %1 stands in two places and a single argument fills both, so text and border
    // share one colour.
    return QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid %1;"
                          "border-radius:10px;padding:10px;font-weight:600;}")
        .arg(core::readableInk(color, pal().surface).name());
}
QString purpleOutline() {
    return outlined(pal().primary);
}
QString redOutline() {
    return outlined(pal().error);
}

QString muted() {
    // HexArgb writes the alpha channel as well; the default form of name() would drop it and a
    // translucent colour would turn opaque.
    return QStringLiteral("color:%1;").arg(pal().mutedText().name(QColor::HexArgb));
}

// A full-screen dialog page: a close button, a title and the content under them.
class DialogPage : public QWidget {
public:
    // The name is both the object name and the selector of the sheet, so the background applies to
    // the page itself and is not inherited by its children. It must therefore be a valid style
    // sheet identifier.
    DialogPage(const QString &name, const QString &title) {
        setObjectName(name);
        // A QWidget subclass does not paint a style sheet background unless this attribute is set.
        setAttribute(Qt::WA_StyledBackground, true);
        setStyleSheet(QStringLiteral("#%1{background:%2;}")
                          .arg(name, core::AppTheme::current().palette().surface.name()));
        auto *v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        auto *bar = new QHBoxLayout;
        bar->setContentsMargins(12, 8, 12, 8);
        auto *close = new QToolButton;
        close->setObjectName(QStringLiteral("dialogPageClose"));
        close->setIcon(core::MaterialIcons::icon(QStringLiteral("close"),
                                                 core::AppTheme::current().palette().onSurface));
        close->setAutoRaise(true);
        // Closing hands back an invalid QVariant, which the waiting code reads as cancelled.
        connect(close, &QToolButton::clicked, this, [this] { finish({}); });
        bar->addWidget(close);
        auto *t = styledLabel(title,
                              QStringLiteral("font-size:18px;font-weight:700;color:%1;")
                                  .arg(core::AppTheme::current().palette().onSurface.name()),
                              QStringLiteral("dialogPageTitle"));
        t->setAlignment(Qt::AlignCenter);
        bar->addWidget(t, 1);
        // Leaves as much room on the right as the close button takes on the left, so that the
        // title is centred on the page and not just in the remaining space.
        bar->addSpacing(close->sizeHint().width());
        v->addLayout(bar);
        m_body = new QVBoxLayout;
        m_body->setContentsMargins(24, 8, 24, 24);
        m_body->setSpacing(14);
        v->addLayout(m_body, 1);
    }
    // Pops the page with its result, which the coroutine that awaited the push receives. Invalid
    // means cancelled, so a confirmed answer must be a valid value even when its text is empty.
    // Without a navigator nothing happens.
    void finish(const QVariant &result) {
        if (core::AppNavigator *nav = core::AppNavigator::of(this))
            nav->pop(result);
    }
    QVBoxLayout *body() const { return m_body; }

private:
    // Owned by the page's outer layout; body() lends it out so that callers can fill the area
    // under the title.
    QVBoxLayout *m_body;
};

QWidget *applicantCard(const QJsonObject &r, const QString &avatarColour) {
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("applicantCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(QStringLiteral("#applicantCard{background:%1;border-radius:12px;}")
                            .arg(pal().background.name()));
    auto *h = new QHBoxLayout(card);
    auto *avatar = styledLabel(initials(r),
                               QStringLiteral("background:%1;color:white;border-radius:22px;"
                                              "font-weight:700;font-size:15px;")
                                   .arg(avatarColour),
                               QStringLiteral("applicantInitials"), false);
    // A side of 44 with the sheet's radius of 22 makes a circle; change the two together.
    avatar->setFixedSize(44, 44);
    avatar->setAlignment(Qt::AlignCenter);
    h->addWidget(avatar);
    auto *t = new QVBoxLayout;
    t->addWidget(styledLabel(
        fullName(r), QStringLiteral("font-weight:700;color:%1;").arg(pal().onSurface.name())));
    t->addWidget(styledLabel(r.value("email").toString(), muted()));
    h->addLayout(t, 1);
    return card;
}

// The text page of a rejection (reason optional) or a query (message required).
DialogPage *textPage(const QJsonObject &r, bool rejection) {
    // One builder serves both uses, and the flag picks the object name, texts and colours as well
    // as whether an empty text may be confirmed.
    auto *page = new DialogPage(
        rejection ? QStringLiteral("rejectRequestPage") : QStringLiteral("sendMessagePage"),
        rejection ? QStringLiteral("Reject Request") : QStringLiteral("Send Message"));
    if (rejection)
        page->body()->addWidget(styledLabel(
            QStringLiteral("⚠ This action cannot be undone. The user will be notified."),
            pal().tinted(pal().error) + QStringLiteral("border-radius:10px;padding:12px;")));
    page->body()->addWidget(
        applicantCard(r, rejection ? QStringLiteral("#EF4444") : QStringLiteral("#7C3AED")));
    page->body()->addWidget(
        styledLabel(rejection ? QStringLiteral("Reason (Optional)") : QStringLiteral("Message"),
                    QStringLiteral("font-weight:600;color:%1;")
                        .arg(core::AppTheme::current().palette().onSurface.name())));
    auto *text = new QPlainTextEdit;
    text->setObjectName(QStringLiteral("dialogPageText"));
    text->setPlaceholderText(rejection ? QStringLiteral("Add a reason for rejection...")
                                       : QStringLiteral("Write your message here..."));
    text->setStyleSheet(QStringLiteral("QPlainTextEdit{border:1px solid %1;border-radius:12px;"
                                       "padding:10px;font-size:14px;}")
                            .arg(pal().divider.name()));
    page->body()->addWidget(text, 1);
    auto *row = new QHBoxLayout;
    auto *cancel =
        button(QStringLiteral("Cancel"), QStringLiteral("dialogPageCancel"), purpleOutline());
    auto *confirm =
        button(rejection ? QStringLiteral("Reject") : QStringLiteral("Send"),
               QStringLiteral("dialogPageConfirm"), rejection ? kRedFilled : kPurpleFilled);
    row->addWidget(cancel, 1);
    row->addWidget(confirm, 1);
    page->body()->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, page, [page] { page->finish({}); });
    // The page is the context of the connection and also holds the text field, so the captured raw
    // pointers are valid whenever the handler runs.
    QObject::connect(confirm, &QPushButton::clicked, page, [page, text, rejection] {
        // Trimming makes a text of spaces and line breaks count as empty.
        const QString value = text->toPlainText().trimmed();
        // An empty query is ignored and the page stays open, while a rejection without a reason
        // goes on.
        if (!rejection && value.isEmpty())
            return;
        // The text travels in a map, so an empty reason still gives a valid answer, distinct from
        // the invalid one of Cancel and the close button.
        page->finish(QVariantMap{{QStringLiteral("text"), value}});
    });
    return page;
}

} // namespace

PendingRequestsPage::PendingRequestsPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("PendingRequestsPage"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(membership_ui::appBar(this, QStringLiteral("Pending Requests"),
                                       QStringLiteral("pendingRequestsBack"),
                                       palette().color(QPalette::WindowText)));
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    v->addLayout(m_body, 1);
    // m_body has to be in place by now, because sync puts the content into it.
    sync();
    _loadRequests();
}

// Gives the channel back so that it does not outlive the page. hasInstance is asked first because
// the client may not exist any more when the page is destroyed.
PendingRequestsPage::~PendingRequestsPage() {
    if (m_channel && core::BackendClient::hasInstance())
        core::BackendClient::instance().removeChannel(m_channel);
}

bool PendingRequestsPage::isListening() const {
    return m_channel && m_channel->isSubscribed();
}

// Subscribes at most once. _loadRequests calls this after each successful read, and an existing
// channel makes the later calls return at once. An empty id is refused, since the filter needs a
// value.
void PendingRequestsPage::listen(const QString &associationId) {
    if (m_channel || associationId.isEmpty() || !core::BackendClient::hasInstance())
        return;
    // For the id "a1" the filter is "association_id=eq.a1", which limits the events to this
    // association; the same text ends the channel name.
    const QString filter = QStringLiteral("association_id=eq.") + associationId;
    QPointer<PendingRequestsPage> self(this);
    m_channel = core::BackendClient::instance().channel(
        QStringLiteral("public:association_join_requests:") + filter);
    m_channel
        ->onPostgresChanges(core::PostgresChangeEvent::All, QStringLiteral("public"),
                            QStringLiteral("association_join_requests"), filter,
                            [self](const core::PostgresChangePayload &) {
                                // The payload is ignored: a change only signals that the list must
                                // be read again. The reload is silent so that the cards do not
                                // give way to a loading view. The guarded pointer covers a
                                // callback that arrives after the page has gone.
                                if (self)
                                    self->_loadRequests(true);
                            })
        .subscribe();
}

// Returns a reference to the stored function, so a caller can assign another one and change which
// page opens after "Upgrade Plan". The default builds the billing page.
std::function<QWidget *()> &PendingRequestsPage::subscriptionPageFactory() {
    static std::function<QWidget *()> factory = [] {
        return new SubscriptionBillingPage;
    };
    return factory;
}

// Uses the largest unit that fits and rounds down: 59 minutes stay minutes, 1439 minutes are 1439
// / 60 = 23 hours, and 1500 minutes are 1500 / 1440 = 1 day. The current time is a parameter, so
// the method reads no clock itself.
QString PendingRequestsPage::ageBadge(const QDateTime &createdAt, const QDateTime &now) {
    const qint64 minutes = createdAt.secsTo(now) / 60;
    if (minutes >= 24 * 60)
        return core::countOf(minutes / (24 * 60), QStringLiteral("day"), QStringLiteral("days")) +
               QStringLiteral(" ago");
    if (minutes >= 60)
        return core::countOf(minutes / 60, QStringLiteral("hour"), QStringLiteral("hours")) +
               QStringLiteral(" ago");
    return core::countOf(minutes, QStringLiteral("minute"), QStringLiteral("minutes")) +
           QStringLiteral(" ago");
}

void PendingRequestsPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const bool tight = width() < narrowWidth;
    // Rebuilds the cards only when the width crosses narrowWidth. Without the test each step of a
    // window drag would recreate the whole list.
    if (tight != m_tight) {
        m_tight = tight;
        sync();
    }
}

// A normal load clears the old error and shows the loading view first. A silent one leaves the
// screen alone until new rows are there. Results are collected in locals and copied to the page
// only after it is known to be alive.
QCoro::Task<> PendingRequestsPage::_loadRequests(bool silent) {
    QPointer<PendingRequestsPage> self(this);
    if (!silent) {
        m_isLoading = true;
        m_error.reset();
        sync();
    }
    std::optional<QString> error;
    QJsonArray rows;
    // Turns a failed read into an error text, so that the failure reaches the screen and does not
    // leave the coroutine as an exception.
    try {
        const Own own = co_await ownAssociation();
        if (!own.signedIn) {
            error = QStringLiteral("Not logged in");
        } else {
            core::BackendClient &backend = core::BackendClient::instance();
            const QString associationId = own.associationId;
            if (associationId.isEmpty()) {
                error = QStringLiteral("No association found");
            } else {
                const core::PostgrestQuery list =
                    backend.from("association_join_requests")
                        .select("id, association_id, first_name, last_name, email, phone, "
                                "message, status, created_at, reviewed_by, reviewed_at")
                        .eq("association_id", associationId)
                        .eq("status", "pending")
                        .order("created_at", false);
                rows = co_await list.rows();
                // The association id is known only here, which is why listening starts after the
                // read and not in the constructor. The page may have gone during the wait, hence
                // the test.
                if (self)
                    self->listen(associationId);
            }
        }
    } catch (...) {
        error = QStringLiteral("Failed to load requests: ") + failureText(std::current_exception());
    }
    if (!self)
        co_return;
    // A silent read that failed keeps what is on screen.
    if (silent && error)
        co_return;
    // After an error the rows are empty and sync shows the message with a Retry button. After a
    // good read the error is empty, so a silent reload that succeeds also clears an error left on
    // the screen.
    m_requests = rows;
    m_error = error;
    m_isLoading = false;
    sync();
}

// Compares the number of active users with the subscription's limit and collects the plans offered
// for an upgrade. Failures are not thrown to the caller but returned in the error field, which
// must be tested before the other fields are used.
QCoro::Task<MemberLimitCheck> PendingRequestsPage::_checkMemberLimitAndGetPlans() {
    MemberLimitCheck result;
    try {
        const Own own = co_await ownAssociation();
        if (!own.signedIn)
            throw std::runtime_error("Exception: Not logged in");
        core::BackendClient &backend = core::BackendClient::instance();
        const QString associationId = own.associationId;
        if (associationId.isEmpty())
            throw std::runtime_error("Exception: No association found");
        const core::PostgrestQuery active = backend.from("users")
                                                .select("id")
                                                .eq("association_id", associationId)
                                                .eq("is_active", true);
        const QJsonArray members = co_await active.rows();
        // The select text embeds the row that plan_id points to under the key "plan", so
        // subscription and plan arrive in one query.
        const core::PostgrestQuery sub = backend.from("subscriptions")
                                             .select("*, plan:plan_id(*)")
                                             .eq("association_id", associationId);
        const std::optional<QJsonObject> subscription = co_await sub.maybeSingle();
        if (!subscription)
            throw std::runtime_error("Exception: No subscription found");
        const QJsonValue limit = subscription->value("member_limit");
        if (!limit.isDouble())
            throw std::runtime_error("Exception: The subscription has no member limit");
        const QJsonObject plan = subscription->value("plan").toObject();
        result.currentMemberCount = int(members.size());
        result.memberLimit = limit.toDouble();
        // The comparison is strict: 49 members of 50 leave room for one more, 50 of 50 do not.
        result.canAddMore = result.currentMemberCount < result.memberLimit;
        // When no plan is embedded the object is empty, and the name falls back to "free" and the
        // display name to "Free".
        result.currentPlan =
            plan.value("name").isString() ? plan.value("name").toString() : QStringLiteral("free");
        result.currentPlanDisplayName = plan.value("display_name").isString()
                                            ? plan.value("display_name").toString()
                                            : QStringLiteral("Free");
        result.associationId = associationId;
        const core::PostgrestQuery plans =
            backend.from("plans").select("*").eq("is_active", true).order("tier", true);
        for (const QJsonValue &p : co_await plans.rows()) {
            // The plan already in use is left out, matched by its name, since choosing it would
            // not raise the limit.
            if (p.toObject().value("name").toString() != result.currentPlan)
                result.availablePlans.append(p);
        }
    } catch (...) {
        const QString text = failureText(std::current_exception());
        qDebug().noquote() << "Error checking member limit: " + text;
        // A new object is returned so that no half-filled counts or plans leak out. canAddMore is
        // true here, but _acceptRequest tests the error first and stops, so the value does not let
        // a request through.
        MemberLimitCheck failed;
        failed.canAddMore = true;
        failed.error = text;
        co_return failed;
    }
    co_return result;
}

// Returns the dialog's content as the handle for closing it later, or null when there is no
// navigator. Callers keep it in a QPointer and must accept null.
QWidget *PendingRequestsPage::_showLoadingDialog(const QString &message) {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        return nullptr;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("pendingRequestsLoadingDialog"));
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(32, 24, 32, 24);
    auto *spinner = new QLabel;
    spinner->setPixmap(
        core::MaterialIcons::pixmap(QStringLiteral("autorenew"), 36, QColor(0x7C, 0x3A, 0xED)));
    v->addWidget(spinner, 0, Qt::AlignCenter);
    v->addWidget(styledLabel(message, QStringLiteral("font-size:14px;"),
                             QStringLiteral("loadingDialogText")),
                 0, Qt::AlignCenter);
    core::PopupOptions options;
    // A click beside the dialog must not close it while the work is still running; closePopup is
    // what ends it.
    options.barrierDismissible = false;
    nav->showDialog(content, options);
    return content;
}

// Common end of the three actions: the loading dialog is closed first, then one snack bar tells
// the outcome. It returns true only on success, which accept and reject use to decide on a reload.
// It uses the page, so callers check that the page still exists before calling.
bool PendingRequestsPage::reportOutcome(QWidget *loading, const std::optional<QString> &failure,
                                        const QString &success, const QColor &colour,
                                        const QString &snackName) {
    if (loading)
        membership_ui::closePopup(loading);
    if (failure) {
        membership_ui::showColoredSnackBar(this, QStringLiteral("Error: ") + *failure,
                                           membership_ui::kRed, kSnack,
                                           QStringLiteral("pendingRequestsErrorSnack"));
        return false;
    }
    membership_ui::showColoredSnackBar(this, success, colour, kSnack, snackName);
    return true;
}

// The id is taken by value because a coroutine keeps its own copy of such a parameter; a reference
// could dangle once the coroutine is suspended.
QCoro::Task<QString> PendingRequestsPage::associationName(QString associationId) {
    core::BackendClient &backend = core::BackendClient::instance();
    auto singleTask = backend.from("associations").select("name").eq("id", associationId).single();
    const QJsonObject row = co_await singleTask;
    co_return row.value("name").toString();
}

// Checks the member limit before anything is sent. The request is a copy, because the card that
// held it may be rebuilt during one of the waits.
QCoro::Task<> PendingRequestsPage::_acceptRequest(QJsonObject request) {
    QPointer<PendingRequestsPage> self(this);
    const MemberLimitCheck check = co_await _checkMemberLimitAndGetPlans();
    if (!self)
        co_return;
    // Tested before canAddMore, which is true in a failed check and would otherwise let the
    // request go on.
    if (check.error) {
        membership_ui::showColoredSnackBar(this, QStringLiteral("Error: ") + *check.error,
                                           membership_ui::kRed, kSnack,
                                           QStringLiteral("pendingRequestsErrorSnack"));
        co_return;
    }
    // At the limit the request is left as it is and can be accepted later, after an upgrade.
    if (!check.canAddMore) {
        co_await _showUpgradeDialog(check);
        co_return;
    }
    // The dialog can be destroyed while the mail call runs, so its pointer is guarded as well.
    QPointer<QWidget> loading = _showLoadingDialog(QStringLiteral("Processing request..."));
    std::optional<QString> failure;
    try {
        EmailService email;
        auto sendCompletionEmailTask = email.sendCompletionEmail(request.value("id").toString());
        co_await sendCompletionEmailTask;
    } catch (...) {
        // Removes the service's prefix, so that "Exception: Mail refused" is shown as "Error: Mail
        // refused" once reportOutcome has put its own word in front.
        failure = failureText(std::current_exception()).remove(QStringLiteral("Exception: "));
    }
    // The page has gone but its dialog may still be open. It has to be closed here, since the user
    // cannot dismiss it with a click beside it.
    if (!self) {
        if (loading)
            membership_ui::closePopup(loading);
        co_return;
    }
    // Reloads on success only; after a failure the list stays as it was and the action can be
    // tried again.
    if (reportOutcome(loading, failure,
                      QStringLiteral("Request accepted! Registration email sent."),
                      membership_ui::kGreen, QStringLiteral("requestAcceptedSnack")))
        co_await _loadRequests();
}

QCoro::Task<> PendingRequestsPage::_showUpgradeDialog(MemberLimitCheck check) {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    // After the wait it is the navigator that is needed to open the next page, so it is guarded
    // and tested in its own right.
    QPointer<core::AppNavigator> navigator(nav);
    auto *page =
        new DialogPage(QStringLiteral("upgradeRequiredPage"), QStringLiteral("Upgrade Required"));
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *inner = new QWidget;
    auto *v = new QVBoxLayout(inner);
    v->setSpacing(12);
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("limitPanel"));
    panel->setAttribute(Qt::WA_StyledBackground, true);
    const QColor amber(0xB4, 0x53, 0x09);
    // The tint is inserted directly in front of "border", so it has to be a complete declaration
    // with its own semicolon.
    panel->setStyleSheet(QStringLiteral("#limitPanel{%1border:1px solid #F59E0B;"
                                        "border-radius:12px;}")
                             .arg(pal().tinted(QColor(0xF5, 0x9E, 0x0B), 0.14)));
    const QString amberText =
        QStringLiteral("color:%1;").arg(core::readableInk(amber, pal().surface).name());
    auto *pv = new QVBoxLayout(panel);
    pv->addWidget(styledLabel(QStringLiteral("⚠ ") + check.currentPlanDisplayName +
                                  QStringLiteral(" Plan Limit Reached"),
                              amberText + QStringLiteral("font-weight:700;font-size:16px;"),
                              QStringLiteral("limitReachedTitle")));
    // The limit is held as a double and converted so that it prints as a whole number, as in
    // "Current: 50 / 50 members".
    pv->addWidget(styledLabel(QStringLiteral("Current: %1 / %2 members")
                                  .arg(check.currentMemberCount)
                                  .arg(qint64(check.memberLimit)),
                              amberText, QStringLiteral("limitReachedCount")));
    v->addWidget(panel);
    v->addWidget(styledLabel(QStringLiteral("Upgrade to add more members:"),
                             QStringLiteral("font-weight:600;color:%1;")
                                 .arg(core::AppTheme::current().palette().onSurface.name())));
    for (const QJsonValue &value : check.availablePlans) {
        const QJsonObject plan = value.toObject();
        // The recommendation hangs on the plan name "standard" exactly; it brings the badge and a
        // border of 2px in the primary colour in place of 1px in the divider colour.
        const bool recommended = plan.value("name").toString() == QLatin1String("standard");
        auto *card = new QWidget;
        card->setObjectName(QStringLiteral("upgradePlanCard"));
        card->setProperty("planName", plan.value("name").toString());
        card->setAttribute(Qt::WA_StyledBackground, true);
        card->setStyleSheet(QStringLiteral("#upgradePlanCard{background:%1;border:%2px solid %3;"
                                           "border-radius:12px;}")
                                .arg(pal().surface.name())
                                .arg(recommended ? 2 : 1)
                                .arg(recommended ? pal().primary.name() : pal().divider.name()));
        auto *cv = new QVBoxLayout(card);
        auto *top = new QHBoxLayout;
        auto *names = new QVBoxLayout;
        auto *titleRow = new QHBoxLayout;
        titleRow->addWidget(styledLabel(
            plan.value("display_name").toString(),
            QStringLiteral("font-weight:700;font-size:16px;color:%1;").arg(pal().onSurface.name()),
            QStringLiteral("planDisplayName"), false));
        if (recommended)
            titleRow->addWidget(
                styledLabel(QStringLiteral("Recommended"),
                            QStringLiteral("background:#7C3AED;color:white;border-radius:8px;"
                                           "padding:2px 8px;font-size:11px;"),
                            QStringLiteral("recommendedBadge"), false));
        titleRow->addStretch(1);
        names->addLayout(titleRow);
        // One special value, unlimitedMembers, means no limit and must not be printed as a number.
        // A plan with 100 reads "Up to 100 members".
        const int limit = plan.value("member_limit").toInt();
        names->addWidget(styledLabel(limit == unlimitedMembers
                                         ? QStringLiteral("Unlimited members")
                                         : QStringLiteral("Up to %1 members").arg(limit),
                                     muted(), QStringLiteral("planLimit")));
        top->addLayout(names, 1);
        auto *price = new QVBoxLayout;
        price->addWidget(
            styledLabel(plan.value("price_display").toString(),
                        QStringLiteral("font-weight:700;font-size:16px;color:#7C3AED;"),
                        QStringLiteral("planPrice"), false),
            0, Qt::AlignRight);
        price->addWidget(
            styledLabel(QStringLiteral("/month"), muted() + QStringLiteral("font-size:12px;")), 0,
            Qt::AlignRight);
        top->addLayout(price);
        cv->addLayout(top);
        const QJsonArray features = plan.value("features").toArray();
        if (!features.isEmpty()) {
            auto *chips = new QHBoxLayout;
            // Shows at most three features: five give three chips, two give two. The type is
            // spelled out for std::min because the literal 3 is an int and size() is a qsizetype,
            // so it could not be deduced.
            for (int i = 0; i < std::min<qsizetype>(3, features.size()); ++i)
                chips->addWidget(
                    styledLabel(features[i].toString(),
                                QStringLiteral("background:%1;color:%2;"
                                               "border-radius:8px;padding:3px 8px;"
                                               "font-size:11px;")
                                    .arg(pal().background.name(), pal().onSurface.name()),
                                QStringLiteral("planFeatureChip"), false));
            chips->addStretch(1);
            cv->addLayout(chips);
        }
        v->addWidget(card);
    }
    v->addStretch(1);
    // Handed over only when its layout is set and filled; the scroll area then owns the widget.
    scroll->setWidget(inner);
    page->body()->addWidget(scroll, 1);
    auto *upgrade =
        button(QStringLiteral("Upgrade Plan"), QStringLiteral("upgradePlanButton"), kPurpleFilled);
    // The result true marks the choice to upgrade. The close button returns an invalid value, and
    // toBool turns that into false.
    QObject::connect(upgrade, &QPushButton::clicked, page, [page] { page->finish(true); });
    page->body()->addWidget(upgrade);
    const QVariant chosen = co_await nav->push(page);
    // Opens the billing page only after the upgrade page has returned its result, so it does not
    // lie on top of it.
    if (navigator && chosen.toBool())
        navigator->push(subscriptionPageFactory()());
}

// Asks for a reason, mails the applicant and then deletes the request. If the page is closed after
// the answer, the mail and the deletion still run to their end; only the report and the reload are
// dropped.
QCoro::Task<> PendingRequestsPage::_rejectRequest(QJsonObject request) {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    QPointer<PendingRequestsPage> self(this);
    auto pushTask = nav->push(textPage(request, true));
    const QVariant answer = co_await pushTask;
    // Invalid means the text page was cancelled. An empty reason arrives as a valid map and does
    // not stop the rejection.
    if (!self || !answer.isValid())
        co_return;
    const QString reason = answer.toMap().value("text").toString();
    QPointer<QWidget> loading = _showLoadingDialog(QStringLiteral("Processing rejection..."));
    std::optional<QString> failure;
    try {
        // The mail names the association, but the request holds only its id, so the name is looked
        // up first.
        auto associationNameTask = associationName(request.value("association_id").toString());
        const QString name = co_await associationNameTask;
        EmailService email;
        // An empty reason is passed as nullopt, so the mail service can tell "no reason given"
        // from a text.
        auto sendRejectionEmailTask = email.sendRejectionEmail(
            name, request.value("first_name").toString(), request.value("last_name").toString(),
            reason.isEmpty() ? std::nullopt : std::optional<QString>(reason),
            request.value("email").toString());
        co_await sendRejectionEmailTask;
        // Comes after the mail on purpose of order: a mail that throws skips the deletion, so the
        // request stays in the list and can be rejected again. A failure here is reported too,
        // although the mail has been sent by then.
        auto executeTask = core::BackendClient::instance()
                               .from("association_join_requests")
                               .delete_()
                               .eq("id", request.value("id").toString())
                               .execute();
        co_await executeTask;
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self) {
        if (loading)
            membership_ui::closePopup(loading);
        co_return;
    }
    // The success bar is red like the action itself; it is the text and the object name that set
    // it apart from an error.
    if (reportOutcome(loading, failure, QStringLiteral("Request rejected and removed."),
                      membership_ui::kRed, QStringLiteral("requestRejectedSnack")))
        co_await _loadRequests();
}

// Follows the same path as a rejection but leaves the request's row alone, so it stays pending and
// can still be accepted or rejected.
QCoro::Task<> PendingRequestsPage::_sendQuery(QJsonObject request) {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    QPointer<PendingRequestsPage> self(this);
    auto pushTask = nav->push(textPage(request, false));
    const QVariant answer = co_await pushTask;
    // The text page does not confirm an empty message, so a valid answer holds at least one
    // visible character.
    if (!self || !answer.isValid())
        co_return;
    const QString message = answer.toMap().value("text").toString();
    QPointer<QWidget> loading = _showLoadingDialog(QStringLiteral("Sending message..."));
    std::optional<QString> failure;
    try {
        const QString associationId = request.value("association_id").toString();
        const QString name = co_await associationName(associationId);
        EmailService email;
        auto sendQueryEmailTask = email.sendQueryEmail(
            associationId, name, request.value("first_name").toString(),
            request.value("last_name").toString(), message, request.value("email").toString());
        co_await sendQueryEmailTask;
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    // As in the other actions, the dialog is closed even when the page no longer exists.
    if (!self) {
        if (loading)
            membership_ui::closePopup(loading);
        co_return;
    }
    // The returned flag is not needed, because a sent message does not change the list and calls
    // for no reload.
    reportOutcome(loading, failure, QStringLiteral("Message sent successfully!"),
                  membership_ui::kGreen, QStringLiteral("messageSentSnack"));
}

// Builds one card from a request row. Phone and message are optional and leave no gap when empty;
// the three buttons start the matching coroutines.
QWidget *PendingRequestsPage::requestCard(const QJsonObject &r) {
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("pendingRequestCard"));
    card->setProperty("requestId", r.value("id").toString());
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(
        QStringLiteral("#pendingRequestCard{background:palette(base);border:1px solid "
                       "%1;border-radius:14px;}")
            .arg(pal().divider.name()));
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(8);
    auto *top = new QHBoxLayout;
    auto *icon = new QLabel;
    icon->setPixmap(
        core::MaterialIcons::pixmap(QStringLiteral("person"), 28, QColor(0x7C, 0x3A, 0xED)));
    top->addWidget(icon);
    auto *who = new QVBoxLayout;
    who->addWidget(styledLabel(fullName(r), QStringLiteral("font-weight:700;font-size:16px;"),
                               QStringLiteral("requestName")));
    who->addWidget(
        styledLabel(r.value("email").toString(), muted(), QStringLiteral("requestEmail")));
    const QString phone = r.value("phone").toString();
    if (!phone.isEmpty())
        who->addWidget(styledLabel(phone, muted(), QStringLiteral("requestPhone")));
    top->addLayout(who, 1);
    // Parses the ISO timestamp, with or without milliseconds. ageBadge compares the two moments
    // through secsTo, which converts both to UTC, so a time zone offset does not distort the age.
    const QDateTime created =
        QDateTime::fromString(r.value("created_at").toString(), Qt::ISODateWithMs);
    // The age is worked out when the card is built and does not advance by itself; the next
    // rebuild brings it up to date.
    top->addWidget(styledLabel(ageBadge(created, platform::clock().now()),
                               pal().tinted(QColor(0xB4, 0x53, 0x09), 0.14) +
                                   QStringLiteral("border-radius:10px;padding:3px 10px;"
                                                  "font-size:12px;"),
                               QStringLiteral("requestAge"), false),
                   0, Qt::AlignTop);
    v->addLayout(top);
    const QString message = r.value("message").toString();
    if (!message.isEmpty())
        v->addWidget(
            styledLabel(QStringLiteral("💬 ") + message,
                        QStringLiteral("background:%1;border-radius:10px;padding:10px;color:%2;")
                            .arg(pal().background.name(), pal().onSurface.name()),
                        QStringLiteral("requestMessage")));
    auto *buttons = new QHBoxLayout;
    auto *accept =
        button(QStringLiteral("✓ Accept"), QStringLiteral("acceptRequestButton"), kGreenFilled);
    auto *query =
        button(QStringLiteral("💬 Query"), QStringLiteral("queryRequestButton"), purpleOutline());
    auto *reject =
        button(QStringLiteral("✕ Reject"), QStringLiteral("rejectRequestButton"), redOutline());
    // Each handler keeps its own copy of the request. A reload replaces m_requests and deletes the
    // cards, so a reference into either could dangle.
    connect(accept, &QPushButton::clicked, this, [this, r] { _acceptRequest(r); });
    connect(query, &QPushButton::clicked, this, [this, r] { _sendQuery(r); });
    connect(reject, &QPushButton::clicked, this, [this, r] { _rejectRequest(r); });
    buttons->addWidget(accept, 1);
    buttons->addWidget(query, 1);
    buttons->addWidget(reject, 1);
    v->addLayout(buttons);
    return card;
}

// Replaces the whole content by one of four views: loading, error, empty or list. Call it after
// any change to the loading flag, the error, the rows or the narrow layout, as nothing else
// redraws them.
void PendingRequestsPage::sync() {
    if (m_content) {
        m_body->removeWidget(m_content);
        // Deletion is put off to the event loop because sync can run from inside a click on the
        // Retry button, which is part of this content. Deleting it at once would destroy the
        // button while it is still emitting its signal.
        m_content->deleteLater();
    }
    // Loading is tested first because the rows of the previous read are still stored during a
    // reload. The error comes before the empty view, since a failed read leaves no rows and would
    // otherwise look like a finished list.
    if (m_isLoading) {
        m_content = new BillingLoadingState;
    } else if (m_error) {
        m_content = new QWidget;
        m_content->setObjectName(QStringLiteral("pendingRequestsError"));
        auto *v = new QVBoxLayout(m_content);
        v->addStretch(1);
        auto *icon = new QLabel;
        icon->setPixmap(
            core::MaterialIcons::pixmap(QStringLiteral("error_outline"), 48, membership_ui::kRed));
        v->addWidget(icon, 0, Qt::AlignCenter);
        QLabel *error = styledLabel(*m_error, {}, QStringLiteral("pendingRequestsErrorText"));
        error->setAlignment(Qt::AlignCenter);
        v->addWidget(error);
        auto *retry =
            button(QStringLiteral("Retry"), QStringLiteral("pendingRequestsRetry"), kPurpleFilled);
        // Retry runs a normal load, which clears the error and shows the loading view at once.
        connect(retry, &QPushButton::clicked, this, [this] { _loadRequests(); });
        v->addWidget(retry, 0, Qt::AlignCenter);
        v->addStretch(1);
    } else if (m_requests.isEmpty()) {
        m_content = new QWidget;
        m_content->setObjectName(QStringLiteral("pendingRequestsEmpty"));
        auto *v = new QVBoxLayout(m_content);
        v->addStretch(1);
        auto *icon = new QLabel;
        icon->setPixmap(
            core::MaterialIcons::pixmap(QStringLiteral("check_circle"), 56, membership_ui::kGreen));
        v->addWidget(icon, 0, Qt::AlignCenter);
        // Full-width lines with centred text: a centred label gets its one-line height and a
        // narrower width, and its wrapped text was cut above and below.
        for (QLabel *line :
             {styledLabel(QStringLiteral("No Pending Requests"),
                          QStringLiteral("font-size:18px;font-weight:700;"),
                          QStringLiteral("pendingRequestsEmptyTitle")),
              styledLabel(QStringLiteral("All membership requests have been processed"), muted(),
                          QStringLiteral("pendingRequestsEmptyText"))}) {
            line->setAlignment(Qt::AlignCenter);
            v->addWidget(line);
        }
        v->addStretch(1);
    } else {
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("pendingRequestsList"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        // The list is resized to the width of the view, so its cards are meant to wrap and not to
        // scroll sideways.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *list = new QWidget;
        auto *v = new QVBoxLayout(list);
        // Taken from the present width and not from m_tight, so the margins also fit when sync
        // runs for another reason than a resize. Narrow pages get side margins of 12 and gaps of
        // 10, wider ones 24 and 16.
        const bool tight = width() < narrowWidth;
        v->setContentsMargins(tight ? 12 : 24, 8, tight ? 12 : 24, 24);
        v->setSpacing(tight ? 10 : 16);
        // The const view lets the loop read the array without detaching its shared data.
        for (const QJsonValue &r : std::as_const(m_requests))
            v->addWidget(requestCard(r.toObject()));
        // Keeps the cards at their natural height at the top when they do not fill the view.
        v->addStretch(1);
        scroll->setWidget(list);
        m_content = scroll;
    }
    m_body->addWidget(m_content);
}

} // namespace kelmar::members
