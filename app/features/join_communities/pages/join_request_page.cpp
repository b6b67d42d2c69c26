/*
 * Collects a membership request in a form, submits it through a coroutine and then shows the
 * confirmation, an error under the email field, or a dialog about a request pending elsewhere.
 * Cancelling that request in the dialog calls back into the page, which submits the form again. In
 * both classes the event handlers and coroutines change a few flags and then call sync(), which
 * brings the widgets into line with them. Widgets can be destroyed while a coroutine is suspended,
 * so the coroutines hold a QPointer to their object and test it after waiting, before touching any
 * member.
 */
#include "features/join_communities/pages/join_request_page.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/services/service_support.h"
#include "core/theme/material_icons.h"
#include "core/time/association_time.h"
#include "features/auth/widgets/pre_login_theme.h"
#include "features/auth/widgets/progress_ring.h"
#include "features/shared/widgets/membership_ui.h"

#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::join_communities {

using membership_ui::styledLabel;

namespace {

const QString kFieldCss = QStringLiteral(
    "QLineEdit,QPlainTextEdit{background:white;border:1px solid #E5E7EB;border-radius:12px;"
    "padding:10px 12px;font-size:14px;color:#111827;}"
    "QLineEdit:focus,QPlainTextEdit:focus{border:2px solid #7C3AED;}");
const QString kErrorCss = QStringLiteral("color:#EF4444;font-size:12px;");
const QString kLabelCss = QStringLiteral("color:#374151;font-size:13px;font-weight:600;");
const QString kPrimaryCss = QStringLiteral(
    "QPushButton{background:#7C3AED;color:white;border:none;border-radius:12px;padding:12px;"
    "font-weight:600;}QPushButton:disabled{background:#C4B5FD;}");
const QString kOutlineCss = QStringLiteral(
    "QPushButton{background:white;color:#7C3AED;border:1px solid #7C3AED;border-radius:12px;"
    "padding:12px;font-weight:600;}");

// Stacks caption, input and error label in one box, which takes ownership of them through its
// layout. The error starts hidden and then takes up no room. Callers may add to the box's layout,
// as the email field does for its second error line.
QWidget *field(const QString &label, QWidget *input, QLabel *error) {
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    v->addWidget(styledLabel(label, kLabelCss));
    v->addWidget(input);
    error->setStyleSheet(kErrorCss);
    error->hide();
    v->addWidget(error);
    return box;
}

QLineEdit *lineEdit(const QString &name, const QString &hint) {
    auto *e = new QLineEdit;
    e->setObjectName(name);
    e->setPlaceholderText(hint);
    e->setStyleSheet(kFieldCss);
    return e;
}

// An empty text hides the label. validate() relies on this, because it reads its result back from
// which labels are hidden.
void showError(QLabel *label, const QString &text) {
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

void goBack(QWidget *page) {
    if (core::AppNavigator *nav = core::AppNavigator::of(page))
        nav->pop();
}

} // namespace

// Turns a failure message into text for the email field. No value means that the caller should
// open the pending request dialog instead. The message is lowercased first, so the search strings
// must be in lower case: "Duplicate key" finds "duplicate key". The first match wins, and anything
// unknown gets the general text.
std::optional<QString> joinRequestErrorText(const QString &errorText) {
    const QString e = errorText.toLower();
    if (e.contains(QStringLiteral("pending_request_other")))
        return std::nullopt;
    if (e.contains(QStringLiteral("already registered as a member")))
        return QStringLiteral("This email is already registered as a member of an association.");
    if (e.contains(QStringLiteral("pending request for this association")))
        return QStringLiteral(
            "You already have a pending request for this association. Please wait for approval.");
    if (e.contains(QStringLiteral("already a member of this association")))
        return QStringLiteral("You are already a member of this association.");
    if (e.contains(QStringLiteral("duplicate key")))
        return QStringLiteral("A request with this email already exists.");
    return QStringLiteral("Failed to submit request. Please try again.");
}

JoinRequestPage::JoinRequestPage(AssociationModel association, QWidget *parent)
    : QWidget(parent)
    , m_association(std::move(association)) {
    setObjectName(QStringLiteral("JoinRequestPage"));
    auth::PreLoginTheme::apply(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The parameter has been moved from by now, so the name has to come from the member.
    outer->addWidget(membership_ui::appBar(this, QStringLiteral("Join ") + m_association.name,
                                           QStringLiteral("joinRequestBackButton")));

    // Index 0 is the form and index 1 the confirmation. sync() selects by number, so the order in
    // which the two are added must not change.
    m_views = new QStackedWidget;
    outer->addWidget(m_views, 1);

    // The form.
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("joinRequestForm"));
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(24, 16, 24, 32);
    column->setSpacing(16);
    // Created without a style, because its font size depends on the width; sync() sets it. The
    // confirmation's heading is treated the same way.
    m_heading =
        styledLabel(QStringLiteral("Request Membership"), {}, QStringLiteral("joinRequestHeading"));
    column->addWidget(m_heading);
    column->addWidget(styledLabel(QStringLiteral("Please fill out the information below to request "
                                                 "membership in ") +
                                      m_association.name,
                                  QStringLiteral("color:#6B7280;font-size:14px;"),
                                  QStringLiteral("joinRequestIntro")));

    m_first = lineEdit(QStringLiteral("firstNameField"), QStringLiteral("Enter your first name"));
    m_last = lineEdit(QStringLiteral("lastNameField"), QStringLiteral("Enter your last name"));
    m_email = lineEdit(QStringLiteral("emailField"), QStringLiteral("name@example.com"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_phone = lineEdit(QStringLiteral("phoneField"), QStringLiteral("+1 234 567 8900"));
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_message = new QPlainTextEdit;
    m_message->setObjectName(QStringLiteral("messageField"));
    m_message->setPlaceholderText(QStringLiteral("Tell us why you're interested in joining..."));
    m_message->setStyleSheet(kFieldCss);
    m_firstError = new QLabel;
    m_firstError->setObjectName(QStringLiteral("firstNameError"));
    m_lastError = new QLabel;
    m_lastError->setObjectName(QStringLiteral("lastNameError"));
    m_emailFieldError = new QLabel;
    m_emailFieldError->setObjectName(QStringLiteral("emailFieldError"));

    m_firstBox = field(QStringLiteral("First Name"), m_first, m_firstError);
    m_lastBox = field(QStringLiteral("Last Name"), m_last, m_lastError);
    // Left empty here. sync() puts the two name boxes in, side by side or one below the other.
    m_names = new QGridLayout;
    m_names->setHorizontalSpacing(16);
    m_names->setVerticalSpacing(16);
    column->addLayout(m_names);
    QWidget *emailBox = field(QStringLiteral("Email Address"), m_email, m_emailFieldError);
    // A second line under the email field, for answers to a submission. m_emailFieldError carries
    // the result of local validation, and sync() makes sure that the two are not shown together.
    m_emailErrorLabel = styledLabel({}, kErrorCss, QStringLiteral("emailErrorText"));
    m_emailErrorLabel->hide();
    emailBox->layout()->addWidget(m_emailErrorLabel);
    column->addWidget(emailBox);
    // Phone and message are optional and not validated, so their error labels only satisfy field()
    // and stay hidden.
    column->addWidget(field(QStringLiteral("Phone Number"), m_phone, new QLabel));
    column->addWidget(field(QStringLiteral("Are you a member?"), m_message, new QLabel));
    // textEdited fires for the user's typing but not for setText(), so prefilling the form does
    // not come through here. Typing removes the answer to the previous address.
    connect(m_email, &QLineEdit::textEdited, this, [this] { setEmailError(std::nullopt); });

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("joinRequestCancelButton"));
    cancel->setStyleSheet(kOutlineCss);
    connect(cancel, &QPushButton::clicked, this, [this] { goBack(this); });
    m_send = new QPushButton(QStringLiteral("Send Request"));
    m_send->setObjectName(QStringLiteral("sendRequestButton"));
    m_send->setStyleSheet(kPrimaryCss);
    // The button gets a layout of its own so that the ring can sit in its centre while the caption
    // is blanked.
    auto *sendRow = new QHBoxLayout(m_send);
    sendRow->setContentsMargins(0, 0, 0, 0);
    m_sendRing = new auth::ProgressRing(Qt::white, 18);
    m_sendRing->hide();
    sendRow->addWidget(m_sendRing, 0, Qt::AlignCenter);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    connect(m_send, &QPushButton::clicked, this, [this] { _submitRequest(); });
    buttons->addWidget(cancel, 1);
    buttons->addWidget(m_send, 1);
    column->addLayout(buttons);
    column->addStretch(1);
    scroll->setWidget(form);
    m_views->addWidget(scroll);

    // The confirmation.
    auto *done = new QWidget;
    done->setObjectName(QStringLiteral("joinRequestConfirmation"));
    auto *dv = new QVBoxLayout(done);
    dv->setContentsMargins(32, 32, 32, 32);
    dv->setSpacing(16);
    dv->addStretch(1);
    auto *tick = new QLabel;
    tick->setPixmap(
        core::MaterialIcons::pixmap(QStringLiteral("check_circle"), 56, membership_ui::kGreen));
    // A square of 96 with a corner radius of 48 is drawn as a circle.
    tick->setFixedSize(96, 96);
    tick->setAlignment(Qt::AlignCenter);
    tick->setStyleSheet(QStringLiteral("background:#D1FAE5;border-radius:48px;"));
    dv->addWidget(tick, 0, Qt::AlignHCenter);
    m_doneHeading =
        styledLabel(QStringLiteral("Request Sent!"), {}, QStringLiteral("requestSentTitle"));
    m_doneHeading->setAlignment(Qt::AlignCenter);
    dv->addWidget(m_doneHeading);
    for (const QString &line : {QStringLiteral("Your request to join ") + m_association.name +
                                    QStringLiteral(" has been submitted."),
                                QStringLiteral("You will receive an email once approved.")}) {
        auto *l = styledLabel(line, QStringLiteral("color:#4B5563;font-size:15px;"));
        l->setAlignment(Qt::AlignCenter);
        dv->addWidget(l);
    }
    auto *doneButton = new QPushButton(QStringLiteral("Done"));
    doneButton->setObjectName(QStringLiteral("joinRequestDoneButton"));
    doneButton->setStyleSheet(kPrimaryCss);
    connect(doneButton, &QPushButton::clicked, this, [this] { goBack(this); });
    dv->addWidget(doneButton);
    dv->addStretch(1);
    m_views->addWidget(done);

    // The name boxes enter the grid only through sync(), so it has to run once before the page is
    // shown. Prefilling comes last because it writes to fields that must exist by then.
    sync();
    _loadUserData();
}

JoinRequestPage::~JoinRequestPage() = default;

void JoinRequestPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    sync();
}

// Prefills the names and the address from the user's own row. Without a row the form stays as it
// is, and a column that is missing or not text gives an empty field.
QCoro::Task<> JoinRequestPage::_loadUserData() {
    QPointer<JoinRequestPage> self(this);
    try {
        auto ownUserRowTask =
            membership_ui::ownUserRow(QStringLiteral("first_name, last_name, email"));
        const std::optional<QJsonObject> row = co_await ownUserRowTask;
        // The page may be gone after the wait, so this is tested before any field is touched. The
        // handler below uses no member and needs no such test.
        if (!self || !row)
            co_return;
        m_first->setText(row->value("first_name").toString());
        m_last->setText(row->value("last_name").toString());
        m_email->setText(row->value("email").toString());
    } catch (...) {
        // The form simply stays empty.
    }
}

// Checks all three required fields in one pass, so the user sees every problem at once. An empty
// address is reported as required, a malformed one as invalid.
bool JoinRequestPage::validate() {
    const QString required = QStringLiteral("Required");
    showError(m_firstError, m_first->text().isEmpty() ? required : QString());
    showError(m_lastError, m_last->text().isEmpty() ? required : QString());
    const QString email = m_email->text();
    showError(m_emailFieldError, email.isEmpty() ? required
                                 : !auth::isValidEmailFormat(email)
                                     ? QStringLiteral("Invalid email")
                                     : QString());
    // Showing or hiding the validation error decides whether the submission error may appear, so
    // the labels are brought up to date again.
    sync();
    // isHidden() reports whether the label itself was hidden. isVisible() would also be false when
    // only a parent is not on screen, and errors would then be missed.
    return m_firstError->isHidden() && m_lastError->isHidden() && m_emailFieldError->isHidden();
}

// Setting a text also ends the submission, so the button can be used again. Clearing it leaves
// m_submitting alone: editing the address during a running request removes the old text but does
// not enable the button.
void JoinRequestPage::setEmailError(std::optional<QString> text) {
    m_emailError = std::move(text);
    if (m_emailError)
        m_submitting = false;
    sync();
}

// Runs one attempt from validation to result. It can be entered again while an earlier run still
// waits for the dialog, since the dialog's callback starts a new attempt.
QCoro::Task<> JoinRequestPage::_submitRequest() {
    if (!validate())
        co_return;
    QPointer<JoinRequestPage> self(this);
    // Tells overlapping runs apart. Say this run has number 1 and the dialog starts number 2: when
    // the dialog closes, run 1 finds 1 != 2 and leaves m_submitting to run 2. If the dialog is
    // just closed, the numbers match and run 1 releases the button.
    const quint64 generation = ++m_generation;
    m_submitting = true;
    sync();
    // Optional fields that hold only blanks are passed as no value instead of an empty string.
    auto blankToNone = [](const QString &text) -> std::optional<QString> {
        const QString t = text.trimmed();
        return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
    };
    // Kept in a local because the dialog needs the address that was submitted, while the field can
    // be edited during the wait.
    const QString email = m_email->text().trimmed();
    JoinRequestModel request(m_association.id, m_first->text().trimmed(), m_last->text().trimmed(),
                             email, blankToNone(m_phone->text()),
                             blankToNone(m_message->toPlainText()));
    // Empty means success. The message is carried out of the handler because C++ does not allow
    // co_await inside a catch block, and the dialog below is awaited.
    QString failure;
    try {
        auto submitRequestTask = m_service.submitRequest(std::move(request));
        co_await submitRequestTask;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
        // An exception may have an empty message, which would read as success, so a filler takes
        // its place. joinRequestErrorText() does not know it and answers with the general text.
        if (failure.isEmpty())
            failure = QStringLiteral("error");
    }
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        // m_submitting stays set after success, so the button remains disabled behind the
        // confirmation.
        m_submitted = true;
        m_emailError.reset();
    } else if (const std::optional<QString> text = joinRequestErrorText(failure)) {
        setEmailError(text);
    } else if (core::AppNavigator *nav = core::AppNavigator::of(this)) {
        // The callback holds the guarded pointer, not this, because it runs from the dialog and
        // the page may have gone by then.
        auto *dialog = new PendingRequestDialog(email, [self] {
            if (self)
                self->_submitRequest();
        });
        core::PopupOptions options;
        options.barrierDismissible = false;
        // Suspends until the dialog is closed. m_submitting is still set meanwhile, which keeps
        // the form's button disabled under the dialog.
        co_await nav->showDialog(dialog, options);
        if (!self)
            co_return;
    }
    // A submission started from the dialog meanwhile keeps its own flag.
    if (!m_submitted && generation == m_generation)
        m_submitting = false;
    sync();
}

// Derives all changeable looks from the width and the flags. It can be called at any time and as
// often as needed, and it must be called after a flag has changed.
void JoinRequestPage::sync() {
    const bool narrow = width() < narrowWidth;
    m_heading->setStyleSheet(
        QStringLiteral("font-size:%1px;font-weight:700;color:#111827;").arg(narrow ? 28 : 32));
    m_doneHeading->setStyleSheet(
        QStringLiteral("font-size:%1px;font-weight:700;color:#111827;").arg(narrow ? 28 : 32));
    // The boxes are taken out and put back so that their grid cells can change. On the first call
    // they are not in the grid yet, and removing them then has no effect.
    m_names->removeWidget(m_firstBox);
    m_names->removeWidget(m_lastBox);
    if (narrow) {
        m_names->addWidget(m_firstBox, 0, 0);
        m_names->addWidget(m_lastBox, 1, 0);
    } else {
        m_names->addWidget(m_firstBox, 0, 0);
        m_names->addWidget(m_lastBox, 0, 1);
    }
    const int lines = narrow ? 5 : 4;
    // The height follows the font: at a line spacing of 17, five lines give 5 * 17 + 24 = 109 and
    // four give 92.
    m_message->setFixedHeight(m_message->fontMetrics().lineSpacing() * lines + 24);
    m_message->setProperty("lines", lines);
    // A validation error goes first, because it concerns the text now in the field; the
    // submission's answer shows only when there is none.
    const bool showOwnError = m_emailError && m_emailFieldError->isHidden();
    m_emailErrorLabel->setText(m_emailError.value_or(QString()));
    m_emailErrorLabel->setVisible(showOwnError);
    m_send->setEnabled(!m_submitting);
    m_send->setText(m_submitting ? QString() : QStringLiteral("Send Request"));
    m_sendRing->setVisible(m_submitting);
    m_views->setCurrentIndex(m_submitted ? 1 : 0);
}

// The pending request dialog ------------------------------------------------------------------

PendingRequestDialog::PendingRequestDialog(QString email, std::function<void()> onCancelled,
                                           QWidget *parent)
    : QWidget(parent)
    , m_email(std::move(email))
    , m_onCancelled(std::move(onCancelled)) {
    setObjectName(QStringLiteral("PendingRequestDialog"));
    auth::PreLoginTheme::apply(this);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(24, 24, 24, 24);
    // Spinner and content share the layout, and sync() shows one or the other depending on
    // m_loading.
    m_spinner = new auth::ProgressRing(QColor(0x7C, 0x3A, 0xED), 36);
    m_spinner->setObjectName(QStringLiteral("pendingRequestSpinner"));
    v->addWidget(m_spinner, 0, Qt::AlignCenter);

    m_content = new QWidget;
    auto *c = new QVBoxLayout(m_content);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(12);
    auto *icon = new QLabel;
    icon->setPixmap(
        core::MaterialIcons::pixmap(QStringLiteral("pending"), 36, QColor(0xF5, 0x9E, 0x0B)));
    icon->setFixedSize(64, 64);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background:#FEF3C7;border-radius:32px;"));
    c->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = styledLabel(QStringLiteral("Pending Request Found"),
                              QStringLiteral("font-size:20px;font-weight:700;color:#111827;"),
                              QStringLiteral("pendingRequestTitle"));
    title->setAlignment(Qt::AlignCenter);
    c->addWidget(title);
    auto *line = styledLabel(QStringLiteral("You already have a pending request to join another "
                                            "association."),
                             QStringLiteral("color:#4B5563;font-size:14px;"));
    line->setAlignment(Qt::AlignCenter);
    c->addWidget(line);
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("pendingRequestCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(QStringLiteral("#pendingRequestCard{background:#F9FAFB;border:1px solid "
                                       "#E5E7EB;border-radius:12px;}"));
    auto *cv = new QVBoxLayout(card);
    cv->addWidget(styledLabel(QStringLiteral("Association"),
                              QStringLiteral("color:#6B7280;font-size:12px;")));
    // Name and date start empty; sync() fills them once the request has been read.
    m_association = styledLabel({}, QStringLiteral("font-size:16px;font-weight:600;color:#111827;"),
                                QStringLiteral("pendingRequestAssociation"));
    cv->addWidget(m_association);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color:#E5E7EB;"));
    cv->addWidget(divider);
    m_date = styledLabel({}, QStringLiteral("color:#374151;font-size:13px;"),
                         QStringLiteral("pendingRequestDate"));
    cv->addWidget(m_date);
    cv->addWidget(styledLabel(QStringLiteral("● Status: Pending Approval"),
                              QStringLiteral("color:#B45309;font-size:13px;")));
    c->addWidget(card);
    auto *buttons = new QHBoxLayout;
    auto *close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("pendingRequestCloseButton"));
    close->setStyleSheet(kOutlineCss);
    // Closes without the callback, so the earlier request stays and the page's waiting run ends
    // without a new attempt.
    connect(close, &QPushButton::clicked, this, [this] { membership_ui::closePopup(this); });
    m_cancel = new QPushButton(QStringLiteral("Cancel Request"));
    m_cancel->setObjectName(QStringLiteral("cancelPendingRequestButton"));
    m_cancel->setStyleSheet(QStringLiteral(
        "QPushButton{background:#EF4444;color:white;border:none;border-radius:12px;padding:12px;"
        "font-weight:600;}QPushButton:disabled{background:#FCA5A5;}"));
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancelRequest(); });
    buttons->addWidget(close, 1);
    buttons->addWidget(m_cancel, 1);
    c->addLayout(buttons);
    auto *foot =
        styledLabel(QStringLiteral("After cancelling, you can submit a new request to this "
                                   "association."),
                    QStringLiteral("color:#6B7280;font-size:12px;"));
    foot->setAlignment(Qt::AlignCenter);
    c->addWidget(foot);
    v->addWidget(m_content);
    setMaximumWidth(450);
    setMinimumWidth(360);
    // The first sync() gives the widgets a defined state while load() waits for its answer; load()
    // calls it again afterwards.
    sync();
    load();
}

// A value that is not a string, such as the null that sync() passes when there is no request,
// gives "Unknown", as does a string that is not an ISO date and time.
QString PendingRequestDialog::requestDate(const QJsonValue &createdAt) {
    if (!createdAt.isString())
        return QStringLiteral("Unknown");
    const QString text = createdAt.toString();
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        return QStringLiteral("Unknown");
    return core::AssociationTime::date(t);
}

// Looks up the pending request by address. Finding none is not an error here: m_request stays
// without a value, and sync() falls back to its default texts.
QCoro::Task<> PendingRequestDialog::load() {
    QPointer<PendingRequestDialog> self(this);
    std::optional<QJsonObject> request = co_await m_service.getPendingRequestForEmail(m_email);
    if (!self)
        co_return;
    m_request = std::move(request);
    m_loading = false;
    sync();
}

QCoro::Task<> PendingRequestDialog::cancelRequest() {
    // Without a request there is no id to cancel. The second test turns away a repeated call while
    // the first is still waiting.
    if (!m_request || m_cancelling)
        co_return;
    QPointer<PendingRequestDialog> self(this);
    m_cancelling = true;
    sync();
    auto cancelPendingRequestTask =
        m_service.cancelPendingRequest(m_request->value("id").toString());
    const bool ok = co_await cancelPendingRequestTask;
    if (!self)
        co_return;
    if (ok) {
        // Looked up before the popup closes, because the message has to appear on the navigator
        // after this dialog has gone.
        core::AppNavigator *nav = core::AppNavigator::of(this);
        // Called before the close, so the page has already started its new attempt and raised its
        // generation when its wait for this dialog ends. It is also the last use of a member
        // before the dialog goes away.
        if (m_onCancelled)
            m_onCancelled();
        membership_ui::closePopup(this);
        if (nav)
            membership_ui::showColoredSnackBar(
                nav,
                QStringLiteral("Request cancelled successfully. You can now submit a new request."),
                membership_ui::kGreen, std::chrono::milliseconds(3000),
                QStringLiteral("requestCancelledSnack"));
        // m_cancelling stays set on success, so the button cannot be used again while the dialog
        // closes.
        co_return;
    }
    // After a failure the dialog stays open with the button enabled again, so the user can retry
    // or close it.
    m_cancelling = false;
    sync();
    membership_ui::showColoredSnackBar(
        this, QStringLiteral("Failed to cancel request. Please try again."), membership_ui::kRed,
        std::chrono::milliseconds(4000), QStringLiteral("cancelFailedSnack"));
}

// Shows the state held in m_loading, m_request and m_cancelling, and has to be called after any of
// them changes.
void PendingRequestDialog::sync() {
    m_spinner->setVisible(m_loading);
    m_content->setVisible(!m_loading);
    QString name = QStringLiteral("Unknown Association");
    QJsonValue created;
    if (m_request) {
        // Qt's JSON accessors return empty values for missing keys, so a row without the nested
        // object or its name ends in the default name without further tests.
        const QString n = m_request->value("associations").toObject().value("name").toString();
        if (!n.isEmpty())
            name = n;
        created = m_request->value("created_at");
    }
    m_association->setText(name);
    m_date->setText(QStringLiteral("🕒 Requested on ") + requestDate(created));
    m_cancel->setEnabled(!m_cancelling);
    m_cancel->setText(m_cancelling ? QStringLiteral("…") : QStringLiteral("Cancel Request"));
}

} // namespace kelmar::join_communities
