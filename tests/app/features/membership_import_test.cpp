// The member CSV import: the field syntax, the header and row rules with their messages, the row
// numbers, the duplicate index and the address checks (answered by a double that counts its
// calls); the import page's file limit, preview, import and retry on the shared backend.
#include "app/backend/client_fixture.h"
#include "app/backend/coro_test_util.h"
#include "app/backend/fault_http_server.h"
#include "app/core/shell_session_fixture.h"
#include "app/features/page_view.h"

#include "core/navigation/app_navigator.h"
#include "core/platform/clipboard.h"
#include "core/platform/file_dialogs.h"
#include "core/platform/recording_clipboard.h"
#include "core/platform/scripted_file_dialogs.h"
#include "features/members/pages/import_member_page.h"
#include "features/members/services/member_csv_import.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::test;
using namespace kelmar::members;

namespace {

// Answers the address checks from sets and counts the calls; a listed address fails.
class FakeChecks final : public MemberEmailChecks {
public:
    // Addresses match these sets exactly, letter case included, so a test lists each one in the
    // spelling that the import passes on.
    QSet<QString> registered, pending, failing;
    // Holds the addresses given to isRegistered, in call order; hasPendingRequest adds nothing
    // here.
    QStringList asked;
    QCoro::Task<bool> isRegistered(QString email) override {
        // Recorded before the failure below, so an address whose check fails still counts as
        // asked.
        asked.append(email);
        // The co_return below makes this a coroutine, so the exception is kept in the task and
        // comes out where the caller awaits it, not at the call.
        if (failing.contains(email))
            throw std::runtime_error("check failed");
        co_return registered.contains(email);
    }
    QCoro::Task<bool> hasPendingRequest(QString email) override {
        co_return pending.contains(email);
    }
};

// Blocks until the whole validation task is done, so the references stay valid throughout. A
// format error passes through to the caller, which the failure lambda of the header test relies
// on.
MemberCsvValidation validate(const QString &text, FakeChecks &checks) {
    return await(MemberCsvImport::validate(text, checks));
}

// The map is keyed by the row number written as decimal text. A row without an entry gives an
// empty list, so a row with no complaints compares equal to {}.
QStringList messagesOf(const MemberCsvValidation &v, int row) {
    return v.messagesByRow.value(QString::number(row));
}

// Ends in a line feed so that rows can be appended directly. That line feed matters when the
// header stands alone: with it validation gives zero rows, without it the text is refused.
const QString kHeader = QStringLiteral("first_name,last_name,email,phone\n");

} // namespace

TEST(MemberCsvImportTest, SplitsFieldsByTheQuoteSwitch) {
    struct Case {
        const char *line;
        QStringList fields;
    };
    // Each quote only flips whether commas separate fields, and is dropped. An unclosed quote
    // therefore swallows the later commas, giving two fields in the third case, and doubled quotes
    // vanish instead of leaving one. Fields are trimmed, a trailing comma adds an empty field, and
    // an empty line is one empty field.
    const Case cases[] = {
        {"Ana,Lima,ana@x.org,+1 555", {"Ana", "Lima", "ana@x.org", "+1 555"}},
        {"Ana,\"Lima, Jr.\",a@x.org", {"Ana", "Lima, Jr.", "a@x.org"}},
        {"Ana,\"Lima, Jr.,a@x.org", {"Ana", "Lima, Jr.,a@x.org"}},
        {"\"\"\"Ana\"\"\",B", {"Ana", "B"}},
        {"A\"\"na,B", {"Ana", "B"}},
        {" a , b ,", {"a", "b", ""}},
        {"", {""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(MemberCsvImport::_parseCSVLine(QString::fromUtf8(c.line)), c.fields);
    }
}

TEST(MemberCsvImportTest, HeaderRulesAndFormatFailures) {
    FakeChecks checks;
    // Any order, any case, spaces and an extra column.
    const MemberCsvValidation v =
        validate(" Email , PHONE,First_Name ,notes,last_name\nana@x.org,,Ana,hi,Lima\n", checks);
    // The row is valid although its phone is empty and its "hi" sits under a column the import
    // does not need. The values were found by header name: Ana is third in the line and still
    // lands in first_name.
    ASSERT_EQ(v.validRows.size(), 1);
    EXPECT_EQ(v.validRows.first().value("first_name"), "Ana");

    // Turns the exception into text for comparison. If nothing is thrown, "no failure" shows up in
    // the mismatch; an exception of another type escapes and fails the test.
    auto failure = [&checks](const QString &text) -> std::string {
        try {
            validate(text, checks);
        } catch (const MemberCsvFormatError &e) {
            return e.what();
        }
        return "no failure";
    };
    EXPECT_EQ(failure("first_name,last_name,email\nA,B,a@x.org"),
              "Missing required columns: phone");
    // Several missing columns are named in one message, in the order of the standard header.
    EXPECT_EQ(failure("email\nx"), "Missing required columns: first_name, last_name, phone");
    EXPECT_EQ(failure("first_name,last_name,email,phone"),
              "CSV file must contain headers and at least one data row");
    // The only difference from the refused header above is the final line feed: it yields an empty
    // result instead of an exception.
    const MemberCsvValidation empty = validate(kHeader, checks);
    EXPECT_TRUE(empty.allRows.isEmpty());
}

TEST(MemberCsvImportTest, RowNumbersCountBlankLinesAndDuplicatesCiteTheFirstRow) {
    FakeChecks checks;
    // A byte-order mark and CR LF line ends read like a plain file.
    const QString text = QStringLiteral("\uFEFFfirst_name,last_name,email,phone\r\n"
                                        "Ana,,dup@x.org,\r\n"
                                        "\r\n"
                                        "Bo,Ek,DUP@x.org,\r\n"
                                        "   \r\n"
                                        "Cy,Do,dup@x.org ,\r\n"
                                        "Di,Fa,fresh@x.org,\r\n");
    const MemberCsvValidation v = validate(text, checks);
    // Seven lines give four rows: the header, the empty line and the line of spaces yield none.
    ASSERT_EQ(v.allRows.size(), 4);
    EXPECT_EQ(v.allRows[1].rowNumber, 3);
    EXPECT_EQ(v.allRows[3].rowNumber, 6);
    // The first use of a repeated address gets no duplicate message; row 1 is refused for its
    // missing last name alone.
    EXPECT_EQ(messagesOf(v, 1), QStringList{"Last name is required"});
    const QStringList duplicate{"Duplicate email found in row 1. Each email must be unique."};
    EXPECT_EQ(messagesOf(v, 3), duplicate);
    EXPECT_EQ(messagesOf(v, 5), duplicate);
    ASSERT_EQ(v.validRows.size(), 1);
    EXPECT_EQ(v.validRows.first().value("phone"), "");
    // Only the row with nothing against it was checked against the backend.
    EXPECT_EQ(checks.asked, QStringList{"fresh@x.org"});
}

TEST(MemberCsvImportTest, RowRulesOnATable) {
    struct Case {
        QString line;
        QStringList messages;
    };
    // Exactly at the name limit, as p50 is at the phone limit. The cases append one character to
    // step over: 101 and 51.
    const QString n100(100, QChar('n'));
    const QString p50(50, QChar('1'));
    // Where a row has two messages their order is part of the expectation: last name before email,
    // and registered before pending. The line "A" shows that fields absent from the end of a row
    // are treated as empty. In the format cases, endings of one and of five letters and a plus
    // sign are refused, while capitals, dots and hyphens pass.
    const Case cases[] = {
        {n100 + "," + n100 + ",a1@x.org," + p50, {}},
        {n100 + "n,B,a2@x.org,", {"First name too long (max 100 characters)"}},
        {"A," + n100 + "n,a3@x.org,", {"Last name too long (max 100 characters)"}},
        {"A,B,a4@x.org," + p50 + "1", {"Phone number too long (max 50 characters)"}},
        {"A", {"Last name is required", "Email is required"}},
        {",B,fresh5@x.org,", {"First name is required"}},
        {"A,B,a@x.c,", {"Invalid email format"}},
        {"A,B,a@x.abcde,", {"Invalid email format"}},
        {"A,B,a+b@x.org,", {"Invalid email format"}},
        {"A,B,Ana.Lima-2@Sub.X.ORG,", {}},
        {"A,B,member@x.org,", {"Email already registered as a member"}},
        {"A,B,pending@x.org,", {"Email has a pending join request"}},
        {"A,B,both@x.org,",
         {"Email already registered as a member", "Email has a pending join request"}},
        {"A,B,broken@x.org,", {"Could not validate email"}},
    };
    // Shared by all the cases so that the addresses asked add up for the check after the loop.
    // Each case is a file of its own, so no case can be a duplicate of another.
    FakeChecks checks;
    checks.registered = {"member@x.org", "both@x.org"};
    checks.pending = {"pending@x.org", "both@x.org"};
    // The exception for this address must end up as a message on its row; if it left validate, the
    // whole file would fail.
    checks.failing = {"broken@x.org"};
    for (const Case &c : cases) {
        // Cut to 60 characters because the rows at the length limits run past 200.
        SCOPED_TRACE(c.line.left(60).toStdString());
        const MemberCsvValidation v = validate(kHeader + c.line, checks);
        ASSERT_EQ(v.allRows.size(), 1);
        EXPECT_EQ(messagesOf(v, 1), c.messages);
    }
    // The first name rule never reaches the backend.
    EXPECT_FALSE(checks.asked.contains("fresh5@x.org"));
}

// The import page on the shared backend ------------------------------------------------------

namespace {

// Installs scripted file dialogs for one test and puts the earlier ones back at scope end. The
// unique_ptr handed over owns the double, and the raw pointer is kept just to queue answers, so it
// must not be used once the scope has ended.
struct ScopedDialogs {
    platform::ScriptedFileDialogs *dialogs = new platform::ScriptedFileDialogs;
    // Must stay declared after dialogs, since members are initialised in order of declaration and
    // this one passes that pointer on.
    std::unique_ptr<platform::FileDialogs> previous =
        platform::replaceFileDialogs(std::unique_ptr<platform::FileDialogs>(dialogs));
    ~ScopedDialogs() { platform::replaceFileDialogs(std::move(previous)); }
};

// Keeps the typed page pointer beside the generic view, so tests can read the page's state as well
// as its widgets.
struct ImportView : View {
    ImportMemberPage *page;
    explicit ImportView(ImportMemberPage *p = new ImportMemberPage)
        : View(p)
        , page(p) {}
    // Picks the file at `path` once the page knows its association, and validates it.
    void validate(ScopedDialogs &scripted, const QString &path) const {
        // The assertions here return from this function only, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->associationId().has_value(); }, 5000));
        // Queued before the click, because the click is what opens the dialog that takes the
        // answer.
        scripted.dialogs->openAnswers.enqueue({path});
        click("uploadArea");
        ASSERT_TRUE(waitFor("validateFile"));
        click("validateFile");
        ASSERT_TRUE(waitFor("importButton"));
    }
};

// Writes in binary, so line ends and sizes stay exact to the byte. The QFile closes on return,
// which flushes the data before anyone reads the path. The file lives as long as the caller's
// QTemporaryDir.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// Reads the table directly, so the figure does not depend on what the page shows.
int pendingRequests(const QString &associationId) {
    return adminSql("select count(*) from public.association_join_requests where association_id "
                    "= $1 and status = 'pending'",
                    {associationId.toUtf8()})
        .value()
        .toInt();
}

} // namespace

TEST(MemberCsvImportTest, AfterARefusalForTooManyChecksTheOtherAddressesFailAtOnce) {
    FaultHttpServer server;
    ASSERT_TRUE(server.listen());
    const QByteArray tooMany =
        R"({"code":"PT429","message":"Too many address checks. Please try again later."})";
    // Refuses both address check calls, the batch one and the single one. Everything else gets a
    // plain "false", so the refusals are what decides the outcome.
    server.setResponder([&](const FaultHttpServer::Received &r) {
        if (r.target.contains("/rpc/check_import_emails") ||
            r.target.contains("/rpc/check_email_exists"))
            return FaultHttpServer::Action::respond(429, tooMany);
        return FaultHttpServer::Action::respond(200, "false");
    });
    core::RetryHttpClient http;
    core::RetryPolicy once;
    // A retry would send the refused call again and spoil the count of requests at the end.
    once.maxRetries = 0;
    http.setPolicy(once);
    core::BackendConfig config = clienttest::testConfig();
    config.url = server.url(QString());
    // The client keeps a pointer to http and the checks keep one to the client, so the three are
    // declared in this order and destroyed in reverse.
    core::BackendClient client(config, std::make_shared<core::MemorySecretStore>(), &http);
    BackendMemberEmailChecks checks(QStringLiteral("a0000000-0000-4000-8000-000000000001"),
                                    &client);
    QString text = kHeader;
    // Five different, well-formed addresses, so that neither the format rule nor the duplicate
    // rule stops a row before its backend check.
    for (int i = 1; i <= 5; ++i)
        text += QStringLiteral("First%1,Last,row%1@import.kelmar.test,\n").arg(i);
    const MemberCsvValidation v = await(MemberCsvImport::validate(text, checks));
    EXPECT_EQ(v.validRows.size(), 0);
    for (int row = 1; row <= 5; ++row)
        EXPECT_EQ(messagesOf(v, row), QStringList{"Could not validate email"}) << row;
    // Adds one for each request to the single-address call; the batch call has another name and is
    // not counted.
    int single = 0;
    for (const auto &r : server.received())
        single += r.target.contains("/rpc/check_email_exists");
    EXPECT_EQ(single, 1) << "one refused check is enough to know the rest would be refused";
}

TEST(ImportMemberPageTest, RefusesAFileOneByteOverTenMegabytes) {
    ShellSession session;
    session.signIn(createTenant().admin);
    QTemporaryDir dir;
    ScopedDialogs scripted;
    // 10 * 1024 * 1024 = 10485760 bytes is still accepted, one more is refused. The content is no
    // CSV at all, which shows that picking a file looks at its size and not yet at its rows.
    const QString exact = writeFile(dir, "exact.csv", QByteArray(10485760, 'a'));
    const QString over = writeFile(dir, "over.csv", QByteArray(10485761, 'a'));
    ImportView view;
    scripted.dialogs->openAnswers.enqueue({over});
    view.click("uploadArea");
    ASSERT_TRUE(view.waitFor("importErrorDialog"));
    EXPECT_EQ(view.text("importErrorTitle"), "File too large");
    view.click("importErrorClose");
    // After the refusal the page is back at its prompt, with no file selected.
    EXPECT_TRUE(view.waitFor("uploadPrompt"));
    scripted.dialogs->openAnswers.enqueue({exact});
    view.click("uploadArea");
    ASSERT_TRUE(view.waitFor("selectedFileName"));
    EXPECT_EQ(view.text("selectedFileName"), "exact.csv");
    // 10485760 / 1024 = 10240, shown with two decimals.
    EXPECT_EQ(view.text("selectedFileSize"), "10240.00 KB");
    // A cancelled dialog keeps the file.
    view.click("changeFile");
    // No answer is queued now, which stands for a cancelled dialog. Nothing is expected to change,
    // so there is no condition to wait for and a short fixed wait has to do.
    QTest::qWait(50);
    EXPECT_EQ(view.text("selectedFileName"), "exact.csv");
}

TEST(ImportMemberPageTest, TheFixtureImportsItsValidRowsAndARetrySkipsThoseFiled) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    const QString known = uniqueEmail("known");
    adminSql("insert into public.association_join_requests (association_id, first_name, "
             "last_name, email) values ($1, 'K', 'N', $2)",
             {other.associationId.toUtf8(), known.toUtf8()});
    ShellSession session;
    session.signIn(t.admin);
    QTemporaryDir dir;
    QFile fixture(qEnvironmentVariable("KELMAR_TEST_FIXTURES") +
                  QStringLiteral("/members/members_import.csv"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    // Fresh addresses for this run, and one pending elsewhere (which is not this association's
    // to know: it imports here like a fresh one).
    QByteArray text = fixture.readAll();
    const QByteArray tag = unique("r").toUtf8();
    // Puts the tag before the @, so a name such as row1 becomes row1.tag at the same domain.
    // Without it a second run would meet the requests filed by the first.
    text.replace("@import.kelmar.test", "." + tag + "@import.kelmar.test");
    text.replace("pending.elsewhere@example.org", known.toUtf8());
    const QString path = writeFile(dir, "members.csv", text);
    ScopedDialogs scripted;
    ImportView view;
    ASSERT_NO_FATAL_FAILURE(view.validate(scripted, path));
    EXPECT_EQ(view.text("importTotal"), "50");
    EXPECT_EQ(view.text("importInvalid"), "5");
    EXPECT_EQ(view.text("importPreviewHeader"), "Showing 50 of 50");
    // E-mails and phones show whole in the preview.
    auto *preview = view.visible<QTableWidget>("importPreview");
    ASSERT_TRUE(preview);
    for (const int column : {3, 4}) {
        // Measures the text of each cell in the table's own font; the column must be at least as
        // wide as the widest one.
        int widest = 0;
        for (int row = 0; row < preview->rowCount(); ++row)
            widest =
                qMax(widest,
                     preview->fontMetrics().horizontalAdvance(preview->item(row, column)->text()));
        EXPECT_GE(preview->columnWidth(column), widest) << column;
    }
    const int valid = view.text("importValid").toInt();
    // Asserted, not just expected, because the twentieth valid row is picked by index below.
    ASSERT_EQ(valid, 45);
    EXPECT_EQ(view.visible<QPushButton>("importButton")->text(), "Import 45 Members");

    // The twentieth insert fails once; the retry sends only the rows not yet filed.
    const QString trigger = unique("fail_once").replace('-', '_');
    // Index 19 is the twentieth row. The trigger compares the address exactly, so it is lowered to
    // the form in which it is filed.
    const QByteArray failing = view.page->result().validRows[19].value("email").toLower().toUtf8();
    // A sequence is not rolled back with the refused insert: the refusal happens once.
    ASSERT_TRUE(adminSql("create sequence public." + trigger.toUtf8() + "_seen").ok);
    // The first attempt on this address draws 1 from the sequence and is refused; the retry draws
    // 2 and passes. A before trigger has to return new, or the row would be dropped silently.
    ASSERT_TRUE(adminSql("create function public." + trigger.toUtf8() +
                         "() returns trigger language plpgsql security definer as $$ begin if "
                         "new.email = '" +
                         failing + "' and nextval('public." + trigger.toUtf8() +
                         "_seen') = 1 then raise exception 'refused once'; end if; return new; "
                         "end $$")
                    .ok);
    // Sits on a table shared with other tests, but refuses nothing except the one address of this
    // run.
    ASSERT_TRUE(adminSql("create trigger " + trigger.toUtf8() +
                         " before insert on public.association_join_requests for each row "
                         "execute function public." +
                         trigger.toUtf8() + "()")
                    .ok);
    view.click("importButton");
    ASSERT_TRUE(view.waitFor("importErrorDialog"));
    EXPECT_EQ(view.text("importErrorTitle"), "Import Failed");
    view.click("importErrorClose");
    // The nineteen rows before the refused one stay filed; the failure does not undo them.
    EXPECT_EQ(pendingRequests(t.associationId), 19);
    ASSERT_TRUE(view.waitFor("importButton"));
    view.click("importButton");
    ASSERT_TRUE(view.waitFor("importSuccessDialog"));
    // The trigger goes first because it depends on the function. All three are removed since the
    // database is shared.
    adminSql("drop trigger " + trigger.toUtf8() +
             " on public.association_join_requests; drop "
             "function public." +
             trigger.toUtf8() + "(); drop sequence public." + trigger.toUtf8() + "_seen");
    // Counts both attempts: 19 rows from the first and 26 from the retry make 45.
    EXPECT_EQ(view.text("importSuccessLine"), "45 members imported successfully");
    EXPECT_EQ(pendingRequests(t.associationId), 45);
    view.click("importViewPending");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.navigator->currentPage()->objectName() == "PendingRequestsPage"; },
        5000));
    // A single route means the pending page took the import page's place instead of being stacked
    // on it.
    EXPECT_EQ(view.navigator->routes().size(), 1);
}

TEST(ImportMemberPageTest, ImportedRequestsNameWhoImportedThem) {
    const TestTenant t = createTenant();
    // Set before the session starts, so the name is there whenever the page reads it.
    adminSql("update public.users set first_name = 'Ada', last_name = 'Obi' where id = $1::uuid",
             {t.secretary.id.toUtf8()});
    ShellSession session;
    session.signIn(t.secretary);
    QTemporaryDir dir;
    const QString email = uniqueEmail("imported");
    const QString path = writeFile(dir, "one.csv", (kHeader + "Kim,Lee," + email + ",\n").toUtf8());
    ScopedDialogs scripted;
    ImportView view;
    ASSERT_NO_FATAL_FAILURE(view.validate(scripted, path));
    view.click("importButton");
    ASSERT_TRUE(view.waitFor("importSuccessDialog"));
    EXPECT_EQ(adminSql("select message from public.association_join_requests where email = $1",
                       {email.toUtf8()})
                  .value(),
              "Imported via CSV by Ada Obi (Secretary)");
    // A name of blanks counts as none, and the note falls back to the role alone.
    EXPECT_EQ(ImportMemberPage::importNote(" ", "assoc_admin"),
              "Imported via CSV by the Association Administrator");
}

TEST(ImportMemberPageTest, TheTemplateGoesOnTheClipboard) {
    ShellSession session;
    session.signIn(createTenant().admin);
    auto *clipboard = new platform::RecordingClipboard;
    // The installed unique_ptr owns the double; the raw pointer just reads what was copied.
    auto previous = platform::replaceClipboard(std::unique_ptr<platform::Clipboard>(clipboard));
    ImportView view;
    view.click("downloadTemplate");
    ASSERT_TRUE(view.waitFor("templateCopy"));
    view.click("templateCopy");
    // One text after two clicks: opening the template copies nothing, the copy button does.
    ASSERT_EQ(clipboard->texts.size(), 1);
    const QStringList lines = clipboard->texts.first().split('\n');
    // The header and two further lines. A final line feed would have made a fourth, empty part in
    // the split.
    EXPECT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.first(), "first_name,last_name,email,phone");
    EXPECT_FALSE(clipboard->texts.first().endsWith('\n'));
    EXPECT_NE(view.visible("templateGuide"), nullptr);
    // Putting the earlier clipboard back ends the life of the recording one, so its texts must be
    // read before this.
    platform::replaceClipboard(std::move(previous));
}
