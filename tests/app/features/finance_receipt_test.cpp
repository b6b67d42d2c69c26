// The receipt document as a reader sees it: its lines through pdftotext, one A4 page through
// pdfinfo, the receipt's own money and label texts, and a glyph for every currency symbol in the
// faces it is drawn in.
#include "features/finance/services/finance_receipt_service.h"
#include "features/finance/utils/finance_formatters.h"

#include <QFile>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::finance;

namespace {

// The 32 codes of the money table.
const QStringList kCodes{"USD", "EUR", "GBP", "NGN", "KES", "ZAR", "CAD", "AUD",
                         "INR", "JPY", "CNY", "CHF", "SEK", "NOK", "DKK", "PLN",
                         "TRY", "RUB", "BRL", "MXN", "ARS", "EGP", "GHS", "AED",
                         "SAR", "QAR", "THB", "VND", "PKR", "IDR", "PHP", "MYR"};

// Runs a command line tool and returns its standard output. A tool that can't start, runs past 30
// seconds or exits with an error gives a "<... failed: ...>" text instead, so the caller's search
// for an expected text fails and prints the reason.
QString run(const QString &program, const QStringList &args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>")
            .arg(program, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST(FinanceReceiptDocument, EveryCurrencySymbolHasAGlyphInTheReceiptFaces) {
    const QStringList families = FinanceReceiptService::fontFamilies();
    // The order is part of the check, as the positions used at the end of this test follow from
    // it.
    ASSERT_EQ(families, (QStringList{"DejaVu Sans", "Amiri", "Symbola"}));
    // Holds two entries per family, regular before bold: 0 and 1 are DejaVu Sans, 2 and 3 Amiri, 4
    // and 5 Symbola.
    QList<QRawFont> faces;
    for (const QString &family : families)
        for (bool bold : {false, true}) {
            QFont font(family);
            font.setBold(bold);
            font.setPixelSize(20);
            faces << QRawFont::fromFont(font);
        }
    for (const QString &code : kCodes) {
        const QString symbol = FinanceReceiptService::_currencySymbol(code);
        // Goes by whole code points, so a character outside the basic plane is looked up once and
        // not as two surrogate halves.
        for (const uint c : symbol.toUcs4()) {
            // A space needs no glyph. For the rest one face is enough, since the characters of one
            // symbol may come from different faces.
            const bool drawn =
                c == ' ' || std::any_of(faces.begin(), faces.end(),
                                        [c](const QRawFont &f) { return f.supportsCharacter(c); });
            EXPECT_TRUE(drawn) << code.toStdString() << " U+" << std::hex << c;
        }
    }
    // The rial sign is the one the fallback face brings.
    EXPECT_FALSE(faces[0].supportsCharacter(0xFDFC));
    EXPECT_TRUE(faces[2].supportsCharacter(0xFDFC));
}

// Builds a receipt with emoji in the association name and inspects the fonts embedded in the file.
// The text extraction alone would not show whether the emoji was drawn, so it is used only for the
// plain part of the name.
TEST(FinanceReceiptDocument, AnEmojiOfTheAssociationsNameIsDrawnNotLeftBlank) {
    FinanceAccessContext c;
    c.userId = QStringLiteral("u");
    c.displayName = QStringLiteral("Ada Member");
    c.associationName = QString::fromUtf8("Harbour Club \xF0\x9F\x8C\x8A\xE2\x9A\x93");
    FinanceReceiptModel r;
    r.receiptNumber = QStringLiteral("RCP-2026-000043");
    r.amountPaid = 2500;
    r.currency = QStringLiteral("USD");
    r.paymentMethod = QStringLiteral("cash");
    // Fixed to UTC here, unlike the page test below, because nothing in this test reads the
    // printed time.
    r.paidAt = QDateTime(QDate(2026, 3, 14), QTime(9, 5, 7), Qt::UTC);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("receipt.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // There is no stored invoice or payment behind this receipt, so both are derived from the
    // context and the receipt itself.
    file.write(
        FinanceReceiptService::buildReceiptPdf(c, FinanceReceiptService::substituteInvoice(c, r),
                                               FinanceReceiptService::substitutePayment(c, r), r));
    // Closing flushes the buffered bytes; the tools below open the file by its path and would
    // otherwise read a truncated document.
    file.close();
    // The emoji's glyphs come from an embedded outline face (the colour emoji face's bitmaps
    // cannot be embedded, and left a blank).
    const QString fonts = run(QStringLiteral("pdffonts"), {path});
    EXPECT_TRUE(fonts.contains(QStringLiteral("Symbola"))) << fonts.toStdString();
    EXPECT_FALSE(fonts.contains(QStringLiteral("Emoji"))) << fonts.toStdString();
    // The "-" sends the text to standard output, where run() collects it; without it the tool
    // would write a file next to the PDF.
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, "-"});
    EXPECT_TRUE(text.contains(QString::fromUtf8("Harbour Club"))) << text.toStdString();
}

// Pins the receipt's own formatting rules through its helpers, without building a document.
TEST(FinanceReceiptDocument, TheReceiptsOwnMoneyAndLabels) {
    struct Money {
        const char *code;
        qint64 cents;
        const char *text;
    };
    // Codes are trimmed and matched in any case, and amounts are hundredths: 123456 with "usd"
    // gives $1,234.56. XOF, which is not among the 32 codes, is written as the code and a space,
    // and an empty code reads as dollars. A minus sign goes after the symbol, so -123450 in SAR
    // gives ﷼-1,234.50.
    for (const Money &m : {Money{"usd", 123456, "$1,234.56"}, Money{" chf ", 500, "CHF 5.00"},
                           Money{"xof", 100, "XOF 1.00"}, Money{"", 100, "$1.00"},
                           Money{"SAR", -123450, "﷼-1,234.50"}, Money{"KES", 0, "KSh0.00"}})
        EXPECT_EQ(FinanceReceiptService::_money(QLatin1String(m.code), m.cents),
                  QString::fromUtf8(m.text))
            << m.code;
    // Labels are trimmed, split at underscores and capitalised word by word with the rest lowered,
    // so "special_LEVY" becomes "Special Levy".
    EXPECT_EQ(FinanceReceiptService::_invoiceKindLabel(" Contribution"), "Contribution");
    EXPECT_EQ(FinanceReceiptService::_invoiceKindLabel("dues"), "Dues");
    EXPECT_EQ(FinanceReceiptService::_invoiceKindLabel("special_LEVY"), "Special Levy");
    // "stripe" and "online_payment" share one label, so the receipt doesn't name the provider. The
    // other methods read as capitalised words, and an empty one stays empty.
    for (const auto &[method, label] :
         QList<std::pair<const char *, const char *>>{{"bank_transfer", "Bank Transfer"},
                                                      {" STRIPE", "Online Payment"},
                                                      {"online_payment", "Online Payment"},
                                                      {"cash", "Cash"},
                                                      {"paypal", "Paypal"},
                                                      {"manual", "Manual"},
                                                      {"", ""}})
        EXPECT_EQ(FinanceReceiptService::_paymentMethodLabel(QLatin1String(method)),
                  QLatin1String(label))
            << method;
}

// Builds a whole receipt from fixed values, then checks the page through pdfinfo and the printed
// lines through pdftotext.
TEST(FinanceReceiptDocument, ReadsAsTheFixturesLinesOnOneA4Page) {
    // The footer names the configured site (no client here: the environment's).
    const bool wasSet = qEnvironmentVariableIsSet("KELMAR_SITE_URL");
    // qgetenv() gives an empty value both for an unset and for an empty variable, so whether it
    // was set is recorded separately for the restore.
    const QByteArray previousSite = qgetenv("KELMAR_SITE_URL");
    qputenv("KELMAR_SITE_URL", "https://harbour.example/club");
    // Runs on each way out, including the early return of a failed ASSERT, so the changed site
    // doesn't leak into later tests of the process.
    const auto restore = qScopeGuard([&] {
        if (wasSet)
            qputenv("KELMAR_SITE_URL", previousSite);
        else
            qunsetenv("KELMAR_SITE_URL");
    });
    FinanceAccessContext c;
    c.userId = QStringLiteral("u");
    c.displayName = QStringLiteral("Ada Member");
    c.associationName = QStringLiteral("Harbour Club");
    FinanceReceiptModel r;
    r.receiptNumber = QStringLiteral("RCP-2026-000042");
    r.invoiceId = QStringLiteral("i");
    r.paymentId = QStringLiteral("p");
    // In hundredths, like the fees. The net line follows from the three: 250000 - 3750 - 250 =
    // 246000, printed as ﷼2,460.00.
    r.amountPaid = 250000;
    r.platformFee = 3750;
    r.gatewayFee = 250;
    r.currency = QStringLiteral("SAR");
    r.paymentMethod = QStringLiteral("stripe");
    // Local time, so the expected "14/03/2026 09:05" holds in whatever zone the test runs.
    r.paidAt = QDateTime(QDate(2026, 3, 14), QTime(9, 5, 7));
    // The substitute invoice supplies the title "Association payment" and the type "Dues", and its
    // due date prints the same as the paid time. No reference is set, hence "Not provided".
    const FinanceInvoiceModel invoice = FinanceReceiptService::substituteInvoice(c, r);
    const FinancePaymentModel payment = FinanceReceiptService::substitutePayment(c, r);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("receipt.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(FinanceReceiptService::buildReceiptPdf(c, invoice, payment, r));
    file.close();

    const QString info = run(QStringLiteral("pdfinfo"), {path});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\n"))) << info.toStdString();
    // A4 is about 595.28 by 841.89 points, so a height of 841 or 842 is accepted, with or without
    // decimals.
    EXPECT_TRUE(
        info.contains(QRegularExpression("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts")))
        << info.toStdString();
    EXPECT_TRUE(
        info.contains(QRegularExpression("Title:\\s+Kelmar Finance Receipt RCP-2026-000042")))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Creator:\\s+Kelmar Finance")))
        << info.toStdString();

    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, "-"});
    QStringList lines;
    // The -layout option pads columns with runs of spaces, which simplified() reduces to one. The
    // direction marks that can surround the right-to-left rial sign are removed first, or the
    // amount lines would not match.
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines << QString(line)
                         .remove(
                             QRegularExpression(QStringLiteral("[\\x{200E}\\x{202A}-\\x{202E}]")))
                         .simplified();
    const QStringList expected{
        "Association Payment Receipt",
        "Receipt number RCP-2026-000042",
        "Payment method Online Payment",
        "Transaction reference Not provided",
        "Paid at 14/03/2026 09:05",
        "Association Harbour Club",
        "Member Ada Member",
        "Invoice title Association payment",
        "Invoice type Dues",
        "Due date 14/03/2026 09:05",
        QString::fromUtf8("Gross amount ﷼2,500.00"),
        QString::fromUtf8("Platform fee ﷼37.50"),
        QString::fromUtf8("Gateway fee ﷼2.50"),
        QString::fromUtf8("Net to association ﷼2,460.00"),
        QString::fromUtf8("Generated by Kelmar Finance • https://harbour.example/club"),
    };
    // Each line must occur somewhere as a whole. The order isn't checked here, and other text on
    // the page is allowed.
    for (const QString &line : expected)
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << text.toStdString();
    // The footer sits at the foot of the page, after the explanation.
    EXPECT_GT(lines.indexOf(expected.last()), lines.indexOf("What this means"));
}
