/*
 * Builds the forms for a new expense and a new offline income record and sends them for approval.
 * The base page supplies the field builders, the date and file pickers, validation and submission;
 * each derived page lays out its fields and turns the input into a sender function in prepare(). A
 * submission validates, locks the button, copies the input, reads the context for the currency and
 * runs the sender. Success refreshes the dashboard and leaves the page; failure shows a message
 * and unlocks the button with the input still in place. After a wait, the coroutines reach the
 * page through a guarded pointer, as it may be closed by then.
 */
#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/platform/file_dialogs.h"
#include "core/providers/provider_scope.h"
#include "core/services/count_text.h"
#include "core/theme/material_icons.h"
#include "core/time/association_time.h"
#include "core/widgets/busy_spinner.h"
#include "core/widgets/date_picker_dialog.h"
#include "features/expenses/pages/expenses_pages.h"
#include "features/expenses/providers/financial_governance_providers.h"
#include "features/expenses/widgets/governance_widgets.h"
#include "features/finance/utils/finance_formatters.h"

#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelmar::expenses {

namespace {
// Files above this size are refused before they are read: the bucket's upload limit.
constexpr qint64 kMaxDocumentBytes = 4 * 1024 * 1024;

// An input of any other class reads as empty, so a required one would fail validation.
QString fieldText(QWidget *input) {
    if (auto *line = qobject_cast<QLineEdit *>(input))
        return line->text();
    if (auto *area = qobject_cast<QPlainTextEdit *>(input))
        return area->toPlainText();
    return {};
}
} // namespace

// Builds the empty scrolling frame, which the derived constructors then fill with cards. The date
// starts as the moment the form opens, not as a midnight; that changes once a day is picked. The
// dollar symbol stands in until the association's currency is known.
GovernanceFormPage::GovernanceFormPage(const QString &title, const QString &objectName,
                                       QWidget *parent)
    : QWidget(parent)
    , m_prefix(finance::financeCurrencySymbol(QStringLiteral("USD")))
    , m_date(platform::clock().now()) {
    setObjectName(objectName);
    FinancialGovernanceShell *shell = addGovernanceShell(this, title);
    auto *inner = new QWidget;
    m_column = new QVBoxLayout(inner);
    m_column->setContentsMargins(16, 0, 16, 16);
    m_column->setSpacing(10);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(inner);
    shell->setBody(scroll);
    // Starts before the derived constructor has added a field, so the amount's prefix label need
    // not exist when the answer arrives.
    _loadCurrencyPrefix();
}

// Returns the column inside the card, so that what the caller adds lands under the heading and not
// beside the card.
QVBoxLayout *GovernanceFormPage::_card(QVBoxLayout *into, const QString &title) {
    auto *card = new GovernanceCard;
    auto *heading = new QLabel(title);
    heading->setStyleSheet(QStringLiteral("font-size:16px;font-weight:800;"));
    card->column()->addWidget(heading);
    into->addWidget(card);
    return card->column();
}

// Adds caption, input and a hidden error line, and registers them in m_fields, the list validate()
// walks. A form has room for one amount field: `amount` also sets m_amount and m_prefixLabel, and
// a second such field would take them over.
QLineEdit *GovernanceFormPage::_textField(QVBoxLayout *into, const QString &label, bool required,
                                          bool amount) {
    auto *caption = new QLabel(label);
    into->addWidget(caption);
    auto *edit = new QLineEdit;
    edit->setPlaceholderText(label);
    edit->setAccessibleName(label);
    // The longest accepted amount, such as 999,999,999,999.99, takes 18 characters, so 24 leaves
    // room for a typed currency symbol and blanks.
    edit->setMaxLength(amount ? 24 : 200);
    if (amount) {
        auto *row = new QHBoxLayout;
        m_prefixLabel = new QLabel(m_prefix + QLatin1Char(' '));
        m_prefixLabel->setObjectName(QStringLiteral("amountPrefix"));
        m_prefixLabel->setStyleSheet(QStringLiteral("font-weight:700;"));
        row->addWidget(m_prefixLabel);
        row->addWidget(edit, 1);
        into->addLayout(row);
        edit->setObjectName(QStringLiteral("amountField"));
        // This only suggests a keyboard on touch devices; other characters can still be entered,
        // and validate() deals with them.
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        m_amount = edit;
    } else {
        into->addWidget(edit);
    }
    auto *error = new QLabel;
    error->setObjectName(QStringLiteral("fieldError"));
    error->setStyleSheet(QStringLiteral("color:#EF4444;font-size:12px;"));
    error->hide();
    into->addWidget(error);
    m_fields.append({edit, error, label, required, amount});
    return edit;
}

// The area is not registered in m_fields, so validation never looks at it and its text is always
// optional.
QPlainTextEdit *GovernanceFormPage::_textArea(QVBoxLayout *into, const QString &label, int lines) {
    into->addWidget(new QLabel(label));
    auto *area = new QPlainTextEdit;
    area->setPlaceholderText(label);
    area->setAccessibleName(label);
    // Room for the given number of lines plus 16 px for frame and margins: with a line spacing of
    // 20, four lines make 96 px.
    area->setFixedHeight(area->fontMetrics().lineSpacing() * lines + 16);
    into->addWidget(area);
    return area;
}

// The caller reads the choice back by position, so `items` must be in the order of the list used
// for that lookup.
QComboBox *GovernanceFormPage::_dropdown(QVBoxLayout *into, const QString &label,
                                         const QStringList &items, int current) {
    into->addWidget(new QLabel(label));
    auto *box = new QComboBox;
    box->setAccessibleName(label);
    box->addItems(items);
    box->setCurrentIndex(current);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    into->addWidget(box);
    return box;
}

void GovernanceFormPage::_dateTile(QVBoxLayout *into, const QString &title) {
    auto *tile = new QPushButton;
    tile->setObjectName(QStringLiteral("dateTile"));
    tile->setProperty("variant", QStringLiteral("text"));
    auto *row = new QHBoxLayout(tile);
    auto *texts = new QVBoxLayout;
    // Plain labels pass mouse presses on to their parent, so a click on the texts counts as a
    // click on the tile.
    texts->addWidget(new QLabel(title));
    m_dateLabel = new QLabel(_date(m_date));
    m_dateLabel->setObjectName(QStringLiteral("dateValue"));
    texts->addWidget(m_dateLabel);
    row->addLayout(texts, 1);
    auto *icon = new QLabel;
    icon->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("calendar_month"), 20,
                                                palette().color(QPalette::WindowText)));
    row->addWidget(icon);
    // A push button computes its size from its own text and icon, and this one has neither; the
    // layout inside does not count. Without a set height the two lines would be squeezed.
    tile->setMinimumHeight(56);
    connect(tile, &QPushButton::clicked, this, [this] { _pickDate(); });
    into->addWidget(tile);
}

// Keeps the caption, because renderFiles() replaces it with a count once files are chosen.
void GovernanceFormPage::_fileButton(QVBoxLayout *into, const QString &icon, const QString &label) {
    m_filesLabel = label;
    m_filesButton = new QPushButton(
        core::MaterialIcons::icon(icon, palette().color(QPalette::ButtonText)), label);
    m_filesButton->setObjectName(QStringLiteral("attachFiles"));
    m_filesButton->setProperty("variant", QStringLiteral("outlined"));
    connect(m_filesButton, &QPushButton::clicked, this, [this] { _pickFiles(); });
    into->addWidget(m_filesButton);
}

// Must run in each derived constructor, as setBusy() uses the button and spinner without checking
// them. It belongs at the end, since the stretch it adds pushes everything before it to the top.
void GovernanceFormPage::_submitButton(QVBoxLayout *into, const QString &icon) {
    // Kept as a member because setBusy() takes the icon off the button and has to put it back.
    m_submitIcon = core::MaterialIcons::icon(icon, QColor(Qt::white));
    m_submit = new QPushButton(m_submitIcon, QStringLiteral("Submit for approval"));
    m_submit->setObjectName(QStringLiteral("submitForApproval"));
    connect(m_submit, &QPushButton::clicked, this, [this] { _submit(); });
    m_spinner = new BusySpinner(QColor(Qt::white), 18, m_submit);
    m_spinner->setObjectName(QStringLiteral("submitSpinner"));
    m_spinner->hide();
    // The spinner stands where the icon was; the button's width follows the page.
    m_submit->installEventFilter(this);
    into->addWidget(m_submit);
    into->addStretch();
}

// Switches the button between its icon and the spinner. The flag does more than the disabled
// button: it also stops a second _submit() and tells the event filter to follow resizes.
void GovernanceFormPage::setBusy(bool busy) {
    m_busy = busy;
    m_submit->setEnabled(!busy);
    if (busy) {
        // A blank icon of the same size keeps the label where it was.
        QPixmap blank(m_submit->iconSize());
        blank.fill(Qt::transparent);
        m_submit->setIcon(QIcon(blank));
        // Resizes are ignored while the form is idle, so the position is worked out anew each time
        // the spinner appears.
        placeSpinner();
        m_spinner->show();
    } else {
        m_spinner->hide();
        m_submit->setIcon(m_submitIcon);
    }
}

void GovernanceFormPage::placeSpinner() {
    // The style centres icon and label together, the icon four pixels before the text.
    const QSize icon = m_submit->iconSize();
    // Example: a button of 300 x 40 with a 16 px icon and a 120 px text has 140 px of content. The
    // icon's centre is then at (300 - 140) / 2 + 8 = 88 across and 20 down, and an 18 px spinner
    // goes to (79, 11).
    const int content =
        icon.width() + 4 + m_submit->fontMetrics().horizontalAdvance(m_submit->text());
    const QPoint iconCentre((m_submit->width() - content) / 2 + icon.width() / 2,
                            m_submit->height() / 2);
    m_spinner->move(iconCentre - QPoint(m_spinner->width() / 2, m_spinner->height() / 2));
}

// Only reacts on the side: the base class's answer is returned, so the button still handles its
// own resize.
bool GovernanceFormPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_submit && event->type() == QEvent::Resize && m_busy)
        placeSpinner();
    return QWidget::eventFilter(watched, event);
}

// Shows the number of files over all picks so far, or the first caption while there are none. A
// form without a file button has nothing to update.
void GovernanceFormPage::renderFiles() {
    if (!m_filesButton)
        return;
    m_filesButton->setText(m_files.isEmpty()
                               ? m_filesLabel
                               : core::countOf(m_files.size(), QStringLiteral("document selected"),
                                               QStringLiteral("documents selected")));
}

// Replaces the first currency symbol with that of the association. A failed read is not reported,
// since the form works without it: _submit() reads the context again for the currency it sends.
QCoro::Task<> GovernanceFormPage::_loadCurrencyPrefix() {
    QPointer<GovernanceFormPage> self(this);
    const auto service = core::ProviderScope::root().read(financialGovernanceServiceProvider);
    std::optional<FinancialGovernanceContext> context;
    try {
        QCoro::Task<FinancialGovernanceContext> read = service->getContext();
        context = co_await read;
    } catch (const std::exception &) {
        // The first symbol stays.
    }
    if (!self || !context)
        co_return;
    // The shown symbol and the one the amount parser strips have to agree, so both come from
    // m_prefix. A label built later picks it up from there as well.
    self->m_prefix = finance::financeCurrencySymbol(context->currency);
    if (self->m_prefixLabel)
        self->m_prefixLabel->setText(self->m_prefix + QLatin1Char(' '));
}

// Lets the user pick a day from 2020 up to 365 days after today. A cancelled dialog leaves the
// date as it was.
QCoro::Task<> GovernanceFormPage::_pickDate() {
    QPointer<GovernanceFormPage> self(this);
    // The day is picked on the association's clock and stands for its midnight there.
    const QDate today = core::AssociationTime::day(platform::clock().now());
    DatePickerRequest request;
    request.initial = core::AssociationTime::day(m_date);
    request.first = QDate(2020, 1, 1);
    request.last = today.addDays(365);
    QCoro::Task<std::optional<QDate>> pick = showDatePicker(this, request);
    const std::optional<QDate> day = co_await pick;
    if (!self || !day)
        co_return;
    // Marking the picked midnight as UTC keeps this device's own time zone and its clock changes
    // out of the conversion to the association's time.
    self->m_date = core::AssociationTime::momentOf(QDateTime(*day, QTime(0, 0), Qt::UTC));
    if (self->m_dateLabel)
        self->m_dateLabel->setText(_date(self->m_date));
}

// Adds the picked files to those already chosen; picking again does not replace them, and the same
// file picked twice is kept twice.
QCoro::Task<> GovernanceFormPage::_pickFiles() {
    QPointer<GovernanceFormPage> self(this);
    platform::OpenFileRequest request;
    request.multiple = true;
    QCoro::Task<QStringList> open = platform::fileDialogs().openFiles(request);
    const QStringList paths = co_await open;
    if (!self)
        co_return;
    QString refused;
    for (const QString &path : paths) {
        QFile f(path);
        // The size is checked first, so that an oversized file is never loaded into memory. The
        // limit itself passes: 4194304 bytes are accepted, one more is refused. A missing file
        // reports size 0 and is caught by the failed open.
        if (f.size() > kMaxDocumentBytes || !f.open(QIODevice::ReadOnly)) {
            // One refused file does not hold back the others in the same pick.
            refused = QFileInfo(path).fileName();
            continue;
        }
        // The contents are read now, so the submission no longer depends on the file staying in
        // place.
        self->m_files.append(
            {QFileInfo(path).fileName(), f.readAll(), QStringLiteral("application/octet-stream")});
    }
    self->renderFiles();
    if (!refused.isEmpty())
        if (auto *nav = core::AppNavigator::of(self))
            nav->showSnackBarMessage(refused + QStringLiteral(" could not be attached."));
}

// Goes through every field instead of stopping at the first error, so the user sees all problems
// at once.
bool GovernanceFormPage::validate() {
    bool ok = true;
    for (const Field &f : m_fields) {
        const QString text = fieldText(f.input).trimmed();
        QString error;
        // The order decides the message: an empty amount is reported as required, while "0" is
        // reported as invalid, because the parser accepts only amounts above 0.
        if (f.required && text.isEmpty())
            error = f.label + QStringLiteral(" is required");
        else if (f.amount && !parseTypedGovernanceAmount(text, m_prefix))
            error = QStringLiteral("Enter a valid amount");
        // Runs for valid fields too, which clears the error of an earlier attempt.
        f.error->setText(error);
        f.error->setVisible(!error.isEmpty());
        ok = ok && error.isEmpty();
    }
    return ok;
}

// With the prefix "$", "$1,250.50" gives 125050. The 0 stands for a form without an amount field
// or a text that does not parse; _submit() validates with the same prefix first, so it does not
// send that 0.
qint64 GovernanceFormPage::amountCents() const {
    return m_amount ? parseTypedGovernanceAmount(m_amount->text(), m_prefix).value_or(0) : 0;
}

// Splits at commas, trims and drops empty parts, keeping order and duplicates: " dues, ,May "
// gives "dues" and "May". A form without a tag field has none.
QStringList GovernanceFormPage::tags() const {
    QStringList out;
    if (!m_tags)
        return out;
    for (const QString &part : m_tags->text().split(QLatin1Char(','))) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            out.append(t);
    }
    return out;
}

// Everything up to the first wait runs in one go, so what prepare() reads is exactly what
// validate() accepted.
QCoro::Task<> GovernanceFormPage::_submit() {
    // The busy test comes first, so a repeated call during a submission does not even touch the
    // error lines.
    if (m_busy || !validate())
        co_return;
    QPointer<GovernanceFormPage> self(this);
    setBusy(true);
    const auto service = core::ProviderScope::root().read(financialGovernanceServiceProvider);
    // The sender gets a bare pointer to this object. Sharing ownership here keeps it alive through
    // the wait even if the page, which holds the other reference, is destroyed.
    const std::shared_ptr<FinancialSubmissionProgress> progress = m_progress;
    // Copies the input out of the widgets before the first wait. Edits made while the submission
    // runs do not change what is sent, and the sender no longer needs the page.
    const Sender sender = prepare();
    QString failure;
    try {
        QCoro::Task<FinancialGovernanceContext> read = service->getContext();
        const FinancialGovernanceContext context = co_await read;
        // The currency comes from the context just read, not from the symbol shown beside the
        // field. The sender stays in this coroutine's frame, so what it captured lasts until the
        // call is done.
        QCoro::Task<QString> sent = sender(*service, context.currency, progress.get());
        co_await sent;
    } catch (const std::exception &e) {
        failure = governanceErrorText(QString::fromUtf8(e.what()));
    }
    if (failure.isEmpty()) {
        // The record exists from here on, so the dashboard is refreshed even if the page has been
        // closed meanwhile.
        core::ProviderScope::root().invalidate(financialGovernanceDashboardProvider);
        if (self)
            if (auto *nav = core::AppNavigator::of(self))
                nav->pop();
        // The button stays locked on success: the page is being left, and unlocking it would allow
        // the same record to be sent twice.
        co_return;
    }
    if (!self)
        co_return;
    if (auto *nav = core::AppNavigator::of(self))
        nav->showSnackBarMessage(failure);
    // Unlocks the form for another try; fields, date and files are untouched.
    self->setBusy(false);
}

// The expense form --------------------------------------------------------------------------------

CreateExpensePage::CreateExpensePage(QWidget *parent)
    : GovernanceFormPage(QStringLiteral("Create Expense"), QStringLiteral("CreateExpensePage"),
                         parent) {
    QStringList categories, urgencies;
    for (ExpenseCategory c : ExpenseCategoryX::all())
        categories << ExpenseCategoryX::label(c);
    for (ExpenseUrgency u : ExpenseUrgencyX::all())
        urgencies << ExpenseUrgencyX::label(u);
    QVBoxLayout *details = _card(formColumn(), QStringLiteral("Expense details"));
    m_title = _textField(details, QStringLiteral("Expense title"), true);
    // The returned field is not kept, since the base page remembers the amount input itself.
    _textField(details, QStringLiteral("Amount"), true, true);
    // The preset is the enumerator's number used as a list position, which is right only as long
    // as all() lists the categories in declaration order. The same holds for the urgency below.
    m_category = _dropdown(details, QStringLiteral("Expense category"), categories,
                           int(ExpenseCategory::operations));
    m_urgency =
        _dropdown(details, QStringLiteral("Urgency level"), urgencies, int(ExpenseUrgency::normal));
    _dateTile(details, QStringLiteral("Expense date"));
    QVBoxLayout *proof = _card(formColumn(), QStringLiteral("Vendor and proof"));
    m_vendor = _textField(proof, QStringLiteral("Vendor / payee"), true);
    m_method = _textField(proof, QStringLiteral("Payment method"), true);
    m_description = _textArea(proof, QStringLiteral("Expense description"), 4);
    m_notes = _textArea(proof, QStringLiteral("Internal notes"), 3);
    // Stored in the base page's member, where tags() reads it.
    m_tags = _textField(proof, QStringLiteral("Internal tags (comma separated)"), false);
    _fileButton(proof, QStringLiteral("attach_file"), QStringLiteral("Upload receipt/invoice"));
    _submitButton(formColumn(), QStringLiteral("send"));
}

GovernanceFormPage::Sender CreateExpensePage::prepare() const {
    ExpenseSubmission s;
    s.title = m_title->text();
    // Turns the position back into the category through the same list that filled the box. With
    // nothing selected the index is -1, and value() then returns the fallback instead of reading
    // out of range.
    s.category = ExpenseCategoryX::all().value(m_category->currentIndex(), ExpenseCategory::misc);
    s.amountCents = amountCents();
    s.expenseDate = date();
    s.vendorName = m_vendor->text();
    s.paymentMethod = m_method->text();
    s.description = m_description->toPlainText();
    s.urgency = ExpenseUrgencyX::all().value(m_urgency->currentIndex(), ExpenseUrgency::normal);
    s.notes = m_notes->toPlainText();
    s.tags = tags();
    s.documents = selectedFiles();
    // The lambda owns the whole submission, files included, and refers to nothing on the page, so
    // it can run after the page is gone. The currency is still open, as the context is read after
    // prepare().
    return [s](FinancialGovernanceService &service, QString currency,
               FinancialSubmissionProgress *progress) {
        // What a lambda captures by value is const unless it is declared mutable, so the currency
        // goes into a copy.
        ExpenseSubmission sent = s;
        sent.currency = std::move(currency);
        return service.createExpense(std::move(sent), progress);
    };
}

// The offline income form
// ---------------------------------------------------------------------------

RecordOfflinePaymentPage::RecordOfflinePaymentPage(QWidget *parent)
    : GovernanceFormPage(QStringLiteral("Record Offline Income"),
                         QStringLiteral("RecordOfflinePaymentPage"), parent) {
    // Both lists are filled in the order of all(), because prepare() maps the chosen positions
    // back through the same calls.
    QStringList categories, methods;
    for (OfflinePaymentCategory c : OfflinePaymentCategoryX::all())
        categories << OfflinePaymentCategoryX::label(c);
    for (OfflinePaymentMethod m : OfflinePaymentMethodX::all())
        methods << OfflinePaymentMethodX::label(m);
    QVBoxLayout *details = _card(formColumn(), QStringLiteral("Income details"));
    m_title = _textField(details, QStringLiteral("Payment title"), true);
    m_source = _textField(details, QStringLiteral("Payment source / member"), true);
    _textField(details, QStringLiteral("Amount"), true, true);
    m_category = _dropdown(details, QStringLiteral("Payment category"), categories,
                           int(OfflinePaymentCategory::donation));
    m_method = _dropdown(details, QStringLiteral("Payment method"), methods,
                         int(OfflinePaymentMethod::cash));
    _dateTile(details, QStringLiteral("Payment date"));
    QVBoxLayout *proof = _card(formColumn(), QStringLiteral("Proof and notes"));
    // Not required, so validate() lets it through empty; the details page shows "Not provided" for
    // a record without a reference.
    m_reference = _textField(proof, QStringLiteral("Transaction reference (optional)"), false);
    m_receivedBy = _textField(proof, QStringLiteral("Received by (optional)"), false);
    m_description = _textArea(proof, QStringLiteral("Notes / description"), 4);
    m_tags = _textField(proof, QStringLiteral("Internal tags (comma separated)"), false);
    _fileButton(proof, QStringLiteral("upload_file"), QStringLiteral("Upload proof/slip"));
    _submitButton(formColumn(), QStringLiteral("verified"));
}

// Collects the income form's input in the same way as the expense form: a self-contained copy now,
// the currency when the sender runs.
GovernanceFormPage::Sender RecordOfflinePaymentPage::prepare() const {
    OfflinePaymentSubmission s;
    s.title = m_title->text();
    // A box with no selection falls back to "other", as does the payment method below.
    s.category = OfflinePaymentCategoryX::all().value(m_category->currentIndex(),
                                                      OfflinePaymentCategory::other);
    s.sourceName = m_source->text();
    s.amountCents = amountCents();
    s.paymentMethod =
        OfflinePaymentMethodX::all().value(m_method->currentIndex(), OfflinePaymentMethod::other);
    s.transactionReference = m_reference->text();
    s.paymentDate = date();
    s.receivedByName = m_receivedBy->text();
    s.description = m_description->toPlainText();
    s.tags = tags();
    s.documents = selectedFiles();
    return [s](FinancialGovernanceService &service, QString currency,
               FinancialSubmissionProgress *progress) {
        // Filling in a copy leaves the captured submission unchanged, and moving that copy on
        // avoids a second one of the attached files.
        OfflinePaymentSubmission sent = s;
        sent.currency = std::move(currency);
        return service.createOfflinePayment(std::move(sent), progress);
    };
}

} // namespace kelmar::expenses
