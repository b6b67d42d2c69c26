/*
 * Turns a finance receipt, together with its invoice and payment, into a one-page A4 PDF, then
 * saves it where the user chooses and opens it. The path starts at saveReceipt, which looks up the
 * matching invoice and payment in the dashboard data, or builds substitutes from the receipt, and
 * hands them to saveReceiptPdf. That draws the whole document in memory before it shows a file
 * dialog, so the disk is touched only once the bytes exist. Drawing goes through a small cursor
 * type that works in points from the top of the page down. The registered font list is the one
 * piece of state shared between calls, built at first use.
 */
#include "features/finance/services/finance_receipt_service.h"

#include "core/backend/platform_addresses.h"
#include "core/platform/file_dialogs.h"
#include "core/platform/file_opener.h"
#include "core/time/association_time.h"
#include "features/finance/pages/finance_pages.h"
#include "features/finance/utils/finance_formatters.h"

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QSaveFile>

namespace kelmar::finance {

namespace {

// In points, on each side of the page. It sets the writer's margins and is also subtracted from
// the A4 size to get the drawable area, so both uses must keep the same value.
constexpr double kMargin = 28;

// DejaVu Sans carries every currency symbol of the receipt but the rial sign, which the fallback
// face (Amiri) draws; Symbola draws the emoji that names may hold (the system's colour emoji
// face is a bitmap face, which a PDF cannot embed: its glyphs would be left blank). They come
// from the system's font packages, or from the app's resources where a build bundles them;
// missing files only leave the writer's own default.
const QStringList &receiptFontFamilies() {
    // The lambda runs once, on the first call, since application fonts are registered for the
    // whole process. Later calls return the same list, so a font file added afterwards is not
    // noticed.
    static const QStringList families = [] {
        const QStringList files{
            QStringLiteral("fonts/DejaVuSans.ttf"), QStringLiteral("fonts/DejaVuSans-Bold.ttf"),
            QStringLiteral("fonts/Amiri-Regular.ttf"), QStringLiteral("fonts/Amiri-Bold.ttf"),
            QStringLiteral("fonts/Symbola_hint.ttf")};
        // Searched in this order for each file, and the first folder that has it ends the search:
        // a bundled font therefore wins over the system's copy.
        const QStringList folders{QStringLiteral(":/assets/"),
                                  QStringLiteral("/usr/share/fonts/truetype/dejavu/"),
                                  QStringLiteral("/usr/share/fonts/opentype/fonts-hosny-amiri/"),
                                  QStringLiteral("/usr/share/fonts/truetype/ancient-scripts/")};
        QStringList loaded;
        for (const QString &file : files) {
            const QString name = file.section(QLatin1Char('/'), -1);
            for (const QString &folder : folders) {
                // Resources keep the "fonts/" part, system folders take the bare file name:
                // ":/assets/fonts/DejaVuSans.ttf" against
                // "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf".
                const QString path =
                    folder.startsWith(QLatin1Char(':')) ? folder + file : folder + name;
                if (!QFile::exists(path))
                    continue;
                const int id = QFontDatabase::addApplicationFont(path);
                if (id >= 0)
                    for (const QString &family : QFontDatabase::applicationFontFamilies(id))
                        if (!loaded.contains(family))
                            loaded << family;
                break;
            }
        }
        // The order is the fallback order: Qt tries the first family and goes on to the next for a
        // character it lacks. Families that did not load are left out, so the list may be empty.
        QStringList ordered;
        for (const char *family : {"DejaVu Sans", "Amiri", "Symbola"})
            if (loaded.contains(QLatin1String(family)))
                ordered << QLatin1String(family);
        return ordered;
    }();
    return families;
}

// Makes a readable label from a raw key: "money_order" becomes "Money Order". Repeated underscores
// or spaces collapse into one space, capitals after the first letter are lowered, and empty input
// gives an empty label.
QString humanize(const QString &text) {
    QStringList words;
    for (const QString &word : text.trimmed()
                                   .replace(QLatin1Char('_'), QLatin1Char(' '))
                                   .split(QLatin1Char(' '), Qt::SkipEmptyParts))
        words << word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(QLatin1Char(' '));
}

// Trimming and lower-casing serve the comparison only. An unknown kind is still shown, in its
// humanized form, instead of being dropped.
QString invoiceKindLabel(const QString &kind) {
    const QString key = kind.trimmed().toLower();
    if (key == QLatin1String("contribution"))
        return QStringLiteral("Contribution");
    if (key == QLatin1String("dues"))
        return QStringLiteral("Dues");
    return humanize(kind);
}

QString paymentMethodLabel(const QString &method) {
    const QString key = method.trimmed().toLower();
    if (key == QLatin1String("bank_transfer"))
        return QStringLiteral("Bank Transfer");
    // Two keys share one label. Without this case "stripe" would reach humanize and be printed as
    // "Stripe".
    if (key == QLatin1String("stripe") || key == QLatin1String("online_payment"))
        return QStringLiteral("Online Payment");
    if (key == QLatin1String("cash"))
        return QStringLiteral("Cash");
    return humanize(method);
}

// A cursor over the page. Positions and sizes are held in points and multiplied by scale only when
// something is drawn, so layout numbers do not depend on the writer's resolution. It borrows the
// painter, which must outlive it. Nothing here starts a new page, so callers have to keep the
// content within one.
struct Pen {
    QPainter &p;
    double y;
    double width;
    double scale; // device units per point

    // Draws wrapped text at the cursor and moves y below it by the height really used, plus
    // extraSpacing. A negative w means "up to the right edge": with x = 150 on a width of 539.28
    // the box is 389.28 points wide.
    void text(const QString &s, double points, bool bold, const char *color, double x = 0,
              double w = -1, double extraSpacing = 0) {
        QFont f;
        if (!receiptFontFamilies().isEmpty())
            f.setFamilies(receiptFontFamilies());
        // Not multiplied by scale: the painter converts a point size with the device's own
        // resolution, so scaling here would enlarge the text twice.
        f.setPointSizeF(points);
        f.setBold(bold);
        p.setFont(f);
        p.setPen(QColor(QLatin1String(color)));
        const double boxWidth = (w < 0 ? width - x : w) * scale;
        // The huge height lets text wrap over as many lines as it needs; only the width limits it.
        const QRectF box(x * scale, y * scale, boxWidth, 1e6);
        // Measured with the same font, box and flags as the drawing below, otherwise the cursor
        // would not match what is on the page.
        const QRectF used = p.boundingRect(box, Qt::TextWordWrap, s);
        p.drawText(box, Qt::TextWordWrap, s);
        // The measured height is in device units, so it is divided back to points before it is
        // added.
        y += used.height() / scale + extraSpacing;
    }
    // Draws a line one point thick across the full width. It leaves y where it is, so the caller
    // adds the space below.
    void rule() {
        p.setPen(QPen(QColor(0xE5, 0xEA, 0xF1), scale));
        p.drawLine(QPointF(0, y * scale), QPointF(width * scale, y * scale));
    }
    // Each row draws the label in a 150-point column and the value beside it, both from the same
    // top. The next row starts 10 points under the taller one: with top 100, a label ending at 112
    // and a wrapped value ending at 124, it starts at 134.
    void table(const QList<std::pair<QString, QString>> &rows) {
        for (const auto &[label, value] : rows) {
            const double top = y;
            text(label, 10, false, "#64748B", 0, 150);
            const double labelEnd = y;
            // Drawing the label moved the cursor down; without this reset the value would start
            // below its label.
            y = top;
            text(value, 10.5, true, "#1A2C3E", 150);
            y = std::max(y, labelEnd) + 10;
        }
    }
};

} // namespace

// Returns the prefix that goes before the digits. A blank code counts as dollars, and codes
// printed as letters carry a trailing space to keep them apart from the number.
QString FinanceReceiptService::_currencySymbol(const QString &code) {
    const QString key = code.trimmed().toUpper();
    if (key.isEmpty())
        return QStringLiteral("$");
    if (key == QLatin1String("CHF"))
        return QStringLiteral("CHF ");
    const QString known = financeCurrencySymbol(key);
    // A code outside the table comes back as itself: here it is written upper-cased, spaced.
    return known == key ? key + QLatin1Char(' ') : known;
}

// Formats the amount as US dollars and cuts that symbol off, so the digits look the same in every
// currency and only the prefix changes. This relies on the formatter putting the symbol first. The
// sign is removed before formatting and put back between prefix and digits, so a negative CHF
// amount starts with "CHF -".
QString FinanceReceiptService::_money(const QString &currency, qint64 cents) {
    const QString symbol = financeCurrencySymbol(QStringLiteral("USD"));
    const QString digits =
        formatFinanceMoney(QStringLiteral("USD"), cents < 0 ? -cents : cents).mid(symbol.size());
    return _currencySymbol(currency) + (cents < 0 ? QStringLiteral("-") : QString()) + digits;
}

// Calling this also registers the fonts if no receipt has been drawn yet.
QStringList FinanceReceiptService::fontFamilies() {
    return receiptFontFamilies();
}

QString FinanceReceiptService::_invoiceKindLabel(const QString &kind) {
    return invoiceKindLabel(kind);
}

QString FinanceReceiptService::_paymentMethodLabel(const QString &method) {
    return paymentMethodLabel(method);
}

QString FinanceReceiptService::_timeText(const QDateTime &time) {
    return core::AssociationTime::dateTime(time);
}

// Spaces and slashes are replaced because a slash would be read as a folder separator: the number
// "A/12 3" gives a name ending in "A-12_3.pdf".
QString FinanceReceiptService::suggestedFileName(const QString &receiptNumber) {
    QString name =
        QStringLiteral("kelmar_finance_receipt_") + receiptNumber + QStringLiteral(".pdf");
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return name;
}

// Stands in when the dashboard data holds no invoice with the receipt's id. Due and creation dates
// both take the payment time, and fields not set here, such as the invoice number and member
// email, keep the model's defaults.
FinanceInvoiceModel FinanceReceiptService::substituteInvoice(const FinanceAccessContext &context,
                                                             const FinanceReceiptModel &receipt) {
    FinanceInvoiceModel i;
    i.id = receipt.invoiceId;
    i.memberId = context.userId;
    i.memberName = context.displayName;
    i.title = QStringLiteral("Association payment");
    i.invoiceKind = QStringLiteral("dues");
    i.amount = receipt.amountPaid;
    i.currency = receipt.currency;
    i.dueDate = i.createdAt = receipt.paidAt;
    i.paidAt = receipt.paidAt;
    i.status = QStringLiteral("paid");
    i.paymentMethod = receipt.paymentMethod;
    return i;
}

FinancePaymentModel FinanceReceiptService::substitutePayment(const FinanceAccessContext &context,
                                                             const FinanceReceiptModel &receipt) {
    FinancePaymentModel p;
    p.id = receipt.paymentId;
    p.invoiceId = receipt.invoiceId;
    p.memberId = context.userId;
    p.memberName = context.displayName;
    p.gatewayProvider = QStringLiteral("manual");
    p.paymentMethod = receipt.paymentMethod;
    p.status = QStringLiteral("approved");
    p.grossAmount = receipt.amountPaid;
    p.platformFee = receipt.platformFee;
    p.gatewayFee = receipt.gatewayFee;
    // The same sum as in the PDF's breakdown: 10000 paid with fees of 250 and 320 leaves 9430.
    p.netAmountToAssociation = receipt.amountPaid - receipt.platformFee - receipt.gatewayFee;
    p.currency = receipt.currency;
    p.submittedAt = receipt.paidAt;
    p.approvedAt = receipt.paidAt;
    p.externalReference = receipt.transactionReference;
    p.invoiceTitle = QStringLiteral("Association payment");
    return p;
}

// Returns the finished PDF as bytes. Amounts, currency, reference and payment time are read from
// the receipt; the invoice and payment supply only numbers, names, labels and the due date.
QByteArray FinanceReceiptService::buildReceiptPdf(const FinanceAccessContext &context,
                                                  const FinanceInvoiceModel &invoice,
                                                  const FinancePaymentModel &payment,
                                                  const FinanceReceiptModel &receipt) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block matters: the painter is destroyed first and ends the document, then the
        // writer goes, both before the bytes are returned. Returning from inside the block would
        // copy an unfinished PDF.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Portrait);
        // Set before the painter begins. The painter's origin then lies at the inner corner of the
        // margins, which is why drawing starts at 0, 0.
        writer.setPageMargins(QMarginsF(kMargin, kMargin, kMargin, kMargin), QPageLayout::Point);
        writer.setResolution(288);
        // Goes into the PDF title as it is, but is escaped for the XMP block below, where a "&" or
        // "<" in the receipt number would break the XML.
        const QString title = QStringLiteral("Kelmar Finance Receipt ") + receipt.receiptNumber;
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Kelmar Finance"));
        // The writer has no author field of its own; XMP carries it.
        writer.setDocumentXmpMetadata(
            QStringLiteral(
                "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
                "xmlns:xmp='http://ns.adobe.com/xap/1.0/'>"
                "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>%1</rdf:li></rdf:Alt></dc:title>"
                "<dc:creator><rdf:Seq><rdf:li>Kelmar</rdf:li></rdf:Seq></dc:creator>"
                "<xmp:CreatorTool>Kelmar Finance</xmp:CreatorTool>"
                "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>")
                .arg(title.toHtmlEscaped())
                .toUtf8());
        QPainter painter(&writer);
        // Device units per point: 288 / 72 = 4.
        const double scale = writer.resolution() / 72.0;
        // A4 is 595.28 by 841.89 points, which leaves 539.28 by 785.89 inside the margins.
        const double width = 595.28 - 2 * kMargin, height = 841.89 - 2 * kMargin;
        Pen pen{painter, 0, width, scale};
        QImage logo;
        // The first image that loads is used. If none does, the logo stays null and the heading
        // simply moves up.
        for (const char *image : {":/assets/images/kelmar.png", ":/assets/images/kelmar-icon.png",
                                  ":/assets/images/kelmar-image1.jpeg"})
            if (logo.load(QLatin1String(image)))
                break;
        if (!logo.isNull()) {
            // Fits the logo into 150 by 44 points without distortion: an image of 600 by 200
            // becomes 132 by 44.
            const QSizeF fitted = QSizeF(logo.size()).scaled(150, 44, Qt::KeepAspectRatio);
            painter.drawImage(QRectF(0, 0, fitted.width() * scale, fitted.height() * scale), logo);
            pen.y += fitted.height();
        }
        pen.y += 18;
        pen.text(QStringLiteral("Association Payment Receipt"), 22, true, "#1A2C3E");
        pen.y += 8;
        pen.text(QStringLiteral("This receipt confirms that a member payment was approved and "
                                "recorded successfully inside Kelmar."),
                 10.5, false, "#5A6B7C");
        pen.y += 20;
        pen.rule();
        pen.y += 16;
        pen.text(QStringLiteral("Receipt details"), 12, true, "#0F172A");
        pen.y += 8;
        pen.table({{QStringLiteral("Receipt number"), receipt.receiptNumber},
                   {QStringLiteral("Invoice number"), invoice.invoiceNumber},
                   {QStringLiteral("Payment number"), payment.paymentNumber},
                   {QStringLiteral("Payment method"), paymentMethodLabel(payment.paymentMethod)},
                   {QStringLiteral("Transaction reference"), receipt.transactionReference.isEmpty()
                                                                 ? QStringLiteral("Not provided")
                                                                 : receipt.transactionReference},
                   {QStringLiteral("Paid at"), _timeText(receipt.paidAt)}});
        pen.y += 16;
        pen.text(QStringLiteral("Association & member"), 12, true, "#0F172A");
        pen.y += 8;
        pen.table({{QStringLiteral("Association"), context.associationName},
                   {QStringLiteral("Member"), invoice.memberName},
                   {QStringLiteral("Member email"), invoice.memberEmail},
                   {QStringLiteral("Invoice title"), invoice.title},
                   {QStringLiteral("Invoice type"), invoiceKindLabel(invoice.invoiceKind)},
                   {QStringLiteral("Due date"), _timeText(invoice.dueDate)}});
        pen.y += 16;
        pen.text(QStringLiteral("Payment breakdown"), 12, true, "#0F172A");
        pen.y += 8;
        const QString c = receipt.currency;
        // Kept left to right as written: a right-to-left symbol (the rial's) would otherwise
        // follow its amount.
        auto amount = [&c](qint64 cents) {
            // U+202D opens a left-to-right override and U+202C closes it, so the forced direction
            // ends with the amount.
            return QChar(0x202D) + _money(c, cents) + QChar(0x202C);
        };
        // The net is computed from the receipt's own figures instead of the payment's stored net,
        // so the four printed lines agree with each other.
        pen.table({{QStringLiteral("Gross amount"), amount(receipt.amountPaid)},
                   {QStringLiteral("Platform fee"), amount(receipt.platformFee)},
                   {QStringLiteral("Gateway fee"), amount(receipt.gatewayFee)},
                   {QStringLiteral("Net to association"),
                    amount(receipt.amountPaid - receipt.platformFee - receipt.gatewayFee)}});
        pen.y += 16;
        pen.text(QStringLiteral("What this means"), 12, true, "#0F172A");
        pen.y += 8;
        pen.text(QStringLiteral("The associated invoice is now marked as paid. This receipt can be "
                                "used as a clean internal finance record for the member and the "
                                "association. Raw card details are never stored in Kelmar."),
                 10.5, false, "#334155");
        // Jumps to a fixed place, 761.89 points down, whatever the length of the text above. The
        // body must end before that point or the footer is drawn over it.
        pen.y = height - 24;
        pen.rule();
        pen.y += 10;
        pen.text(QStringLiteral("Generated by Kelmar Finance • ") + core::platformWebsiteAddress(),
                 9.5, false, "#64748B");
    }
    return bytes;
}

// Gives the saved path, or nullopt when the user cancels; failures are thrown. The models are
// taken by value so that the coroutine owns them while it is suspended.
QCoro::Task<std::optional<QString>>
FinanceReceiptService::saveReceiptPdf(FinanceAccessContext context, FinanceInvoiceModel invoice,
                                      FinancePaymentModel payment,
                                      FinanceReceiptModel receipt) const {
    const QByteArray bytes = buildReceiptPdf(context, invoice, payment, receipt);
    if (bytes.isEmpty())
        throw std::runtime_error("the receipt could not be drawn");
    platform::SaveFileRequest request;
    request.title = QStringLiteral("Save finance receipt");
    request.suggestedName = suggestedFileName(receipt.receiptNumber);
    request.nameFilters = {QStringLiteral("PDF files (*.pdf)")};
    // The request and the task are named locals, so both live in the coroutine's frame for as long
    // as the dialog is open.
    auto saveFileTask = platform::fileDialogs().saveFile(request);
    QString path = co_await saveFileTask;
    if (path.trimmed().isEmpty())
        co_return std::nullopt;
    // The test ignores case: "r1.PDF" is kept, while "r1" becomes "r1.pdf".
    if (!path.toLower().endsWith(QLatin1String(".pdf")))
        path += QStringLiteral(".pdf");
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves an existing file at that path untouched. The checks run in order, and commit is
    // reached only after every byte was accepted.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("the receipt could not be written");
    // Has to follow the commit, since until then the path does not hold the new receipt.
    if (!platform::fileOpener().openWithDefaultApplication(path))
        throw std::runtime_error("the receipt could not be opened");
    co_return path;
}

// Entry point for the interface: errors from building or saving the receipt end in a message and
// are not passed on to the caller.
QCoro::Task<> FinanceReceiptService::saveReceipt(QWidget *context, FinanceReceiptModel receipt,
                                                 MemberFinanceDashboardData data) const {
    // The widget may be destroyed while the file dialog is open; the guarded pointer then turns
    // null instead of dangling.
    QPointer<QWidget> target(context);
    std::optional<FinanceInvoiceModel> invoice;
    // The order of the lists decides which entry wins if an id occurs in more than one: the first
    // match is kept, so a paid invoice comes before an outstanding one.
    for (const auto *list : {&data.paidInvoices, &data.outstandingInvoices, &data.pendingInvoices,
                             &data.rejectedInvoices})
        for (const FinanceInvoiceModel &i : *list)
            if (!invoice && i.id == receipt.invoiceId)
                invoice = i;
    std::optional<FinancePaymentModel> payment;
    for (const FinancePaymentModel &p : data.payments)
        if (!payment && p.id == receipt.paymentId)
            payment = p;
    try {
        // Named before the await: the compiler mishandles temporaries inside it.
        const FinanceInvoiceModel i = invoice.value_or(substituteInvoice(data.context, receipt));
        FinancePaymentModel p = payment.value_or(substitutePayment(data.context, receipt));
        // A substitute payment carries a generic title, replaced here by that of the invoice in
        // use. A payment found in the data keeps its own.
        if (!payment)
            p.invoiceTitle = i.title;
        // The returned path is not used, so a cancelled dialog and a successful save both end
        // without a message.
        co_await saveReceiptPdf(data.context, i, p, receipt);
    } catch (...) {
        if (target)
            showFinanceSnackBar(target,
                                QStringLiteral("We could not save this receipt right now. Please "
                                               "try again."),
                                FinanceSnackKind::error);
    }
}

} // namespace kelmar::finance
