/*
 * Runs a chain of dialogs as coroutines: scheduleVoteRerun awaits showRerunDialog, whose start and
 * end buttons launch pickInto, which awaits a day and then a time through pickRerunDateTime. One
 * RerunWindow, shared by pointer between the dialog and its button handlers, holds the times being
 * edited, and `redraw` copies it to the buttons after a pick. Widgets may vanish during an await,
 * so those needed afterwards are held in a QPointer and tested first. A dismissed step comes back
 * as an empty optional and changes nothing.
 */
#include "features/voting/widgets/vote_rerun_dialog.h"

#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/providers/provider_scope.h"
#include "core/theme/material_icons.h"
#include "core/time/association_time.h"
#include "core/widgets/date_picker_dialog.h"
#include "features/shared/widgets/membership_ui.h"
#include "features/voting/models/voting_models.h"
#include "features/voting/providers/voting_provider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <memory>

namespace kelmar::voting {

namespace {

// In seconds, the unit addSecs takes.
constexpr qint64 kHour = 3600;

QPushButton *button(const QString &text, const char *name, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// The time of day for a pick, as a small dialog of its own; none when dismissed.
QCoro::Task<std::optional<QTime>> pickTime(QWidget *context, QTime initial) {
    core::AppNavigator *navigator = core::AppNavigator::of(context);
    // Without a navigator no dialog can be shown, and callers see the same result as for a
    // dismissal.
    if (!navigator)
        co_return std::nullopt;
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("voteRerunTimeDialog"));
    auto *column = new QVBoxLayout(panel);
    auto *time = new QTimeEdit(initial, panel);
    time->setObjectName(QStringLiteral("voteRerunTimePicker"));
    // The field follows the association's configured time format rather than the system's.
    time->setDisplayFormat(
        core::AssociationTime::timePattern(core::AssociationTime::settings().timeFormat));
    column->addWidget(time);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton *cancel = button(QStringLiteral("Cancel"), "voteRerunTimeCancel", panel);
    QPushButton *ok = button(QStringLiteral("OK"), "voteRerunTimeOk", panel);
    row->addWidget(cancel);
    row->addWidget(ok);
    column->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, panel,
                     [panel] { membership_ui::closePopup(panel); });
    // The time travels as the popup's result and comes back from showDialog as a QVariant.
    QObject::connect(ok, &QPushButton::clicked, panel,
                     [panel, time] { membership_ui::closePopup(panel, time->time()); });
    const QVariant chosen = co_await navigator->showDialog(panel);
    // Cancel passes no value, so validity separates the outcomes. Midnight is a valid QTime and
    // counts as a choice.
    if (!chosen.isValid())
        co_return std::nullopt;
    co_return chosen.toTime();
}

// One pick for the dialog's start or end, then its redraw.
QCoro::Task<> pickInto(QPointer<QWidget> panel, std::shared_ptr<RerunWindow> window, bool start,
                       std::function<void()> redraw) {
    // The parameters are taken by value because the click handler that starts this coroutine
    // returns while it is still waiting; references to the handler's data could dangle.
    const QDateTime initial = start ? window->start : window->end;
    const std::optional<QDateTime> picked = co_await pickRerunDateTime(panel, initial);
    // The dialog may have closed while the picker was open. `redraw` uses the dialog's buttons, so
    // it must not run once the panel is gone.
    if (!panel || !picked)
        co_return;
    if (start)
        window->pickStart(*picked);
    else
        window->pickEnd(*picked);
    redraw();
}

} // namespace

RerunWindow RerunWindow::startingFrom(const QDateTime &now) {
    // At 10:15 this proposes 11:15 to 13:15.
    const QDateTime start = now.addSecs(kHour);
    return {start, start.addSecs(2 * kHour)};
}

void RerunWindow::pickStart(const QDateTime &value) {
    start = value;
    // An end equal to the start is moved too. From 11:15 to 13:15, a start of 14:00 moves the end
    // to 16:00, while a start of 12:00 leaves it at 13:15 and shortens the window to 75 minutes.
    if (!(end > start))
        end = start.addSecs(2 * kHour);
}

void RerunWindow::pickEnd(const QDateTime &value) {
    end = value;
}

QCoro::Task<std::optional<QDateTime>> pickRerunDateTime(QWidget *context, QDateTime initial) {
    QPointer<QWidget> self(context);
    const QDateTime now = platform::clock().now();
    // Days and times are picked on the association's clock.
    using core::AssociationTime;
    DatePickerRequest request;
    // The moment is turned into the association's calendar day first, since near midnight that can
    // differ from the day on this machine.
    request.initial = AssociationTime::day(initial);
    request.first = AssociationTime::day(now.addSecs(-24 * kHour));
    request.last = AssociationTime::day(now.addDays(3650));
    const std::optional<QDate> day = co_await showDatePicker(context, request);
    if (!self || !day)
        co_return std::nullopt;
    const QTime shown = AssociationTime::shownDateTime(initial).time();
    // Seconds are dropped, so the picker starts on a whole minute.
    const QTime initialTime(shown.hour(), shown.minute());
    const std::optional<QTime> time = co_await pickTime(self, initialTime);
    if (!self || !time)
        co_return std::nullopt;
    // The UTC tag only carries a clock reading: it keeps the picked hour and minute free of this
    // machine's daylight-saving rules until momentOf converts them on the association's clock.
    co_return AssociationTime::momentOf(
        QDateTime(*day, QTime(time->hour(), time->minute()), Qt::UTC));
}

QCoro::Task<std::optional<RerunWindow>> showRerunDialog(QWidget *context) {
    core::AppNavigator *navigator = core::AppNavigator::of(context);
    if (!navigator)
        co_return std::nullopt;
    // Shared because the button handlers and a pick still in progress hold the window as well, and
    // may outlast this coroutine's own use of it.
    auto window = std::make_shared<RerunWindow>(RerunWindow::startingFrom(platform::clock().now()));
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("voteRerunDialog"));
    panel->setMinimumWidth(380);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("Schedule rerun"), panel);
    title->setObjectName(QStringLiteral("voteRerunTitle"));
    title->setStyleSheet(QStringLiteral("font-size:18px;font-weight:800;"));
    column->addWidget(title);
    auto *text = new QLabel(
        QStringLiteral("Reset this governance item with a fresh voting window for the tied "
                       "result."),
        panel);
    text->setWordWrap(true);
    column->addWidget(text);
    // Both buttons start without text; the first `redraw` fills them in.
    QPushButton *startButton = button({}, "voteRerunStart", panel);
    // This QColor constructor ignores the alpha bits, so six hex digits give an opaque colour.
    startButton->setIcon(core::MaterialIcons::icon(QStringLiteral("schedule"), QColor(0x7C3AED)));
    QPushButton *endButton = button({}, "voteRerunEnd", panel);
    endButton->setIcon(core::MaterialIcons::icon(QStringLiteral("timer_off"), QColor(0x7C3AED)));
    column->addWidget(startButton);
    column->addWidget(endButton);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton *cancel = button(QStringLiteral("Cancel"), "voteRerunCancel", panel);
    QPushButton *schedule = button(QStringLiteral("Schedule"), "voteRerunSchedule", panel);
    row->addWidget(cancel);
    row->addWidget(schedule);
    column->addLayout(row);

    // The button pointers captured here are plain ones, valid only while the panel lives. The
    // function also enables "Schedule" according to the window, so it has to run after every
    // change.
    const std::function<void()> redraw = [window, startButton, endButton, schedule] {
        startButton->setText(QStringLiteral("Start: ") + plainDateTimeText(window->start));
        endButton->setText(QStringLiteral("End: ") + plainDateTimeText(window->end));
        schedule->setEnabled(window->canSchedule());
    };
    redraw();
    QPointer<QWidget> panelRef(panel);
    // The returned task is dropped on purpose: a QCoro coroutine keeps running without its handle.
    // The guarded pointer lets it notice that the panel has closed.
    QObject::connect(startButton, &QPushButton::clicked, panel,
                     [panelRef, window, redraw] { pickInto(panelRef, window, true, redraw); });
    QObject::connect(endButton, &QPushButton::clicked, panel,
                     [panelRef, window, redraw] { pickInto(panelRef, window, false, redraw); });
    QObject::connect(cancel, &QPushButton::clicked, panel,
                     [panel] { membership_ui::closePopup(panel); });
    // The `true` result is what sets this button apart from Cancel.
    QObject::connect(schedule, &QPushButton::clicked, panel, [panel, window] {
        if (window->canSchedule())
            membership_ui::closePopup(panel, true);
    });
    const QVariant result = co_await navigator->showDialog(panel);
    // An invalid variant converts to false, so Cancel and dismissal both end here.
    if (!result.toBool())
        co_return std::nullopt;
    const auto chosen = *window; // the buttons' handlers still share `window`
    co_return chosen;
}

QCoro::Task<> scheduleVoteRerun(QWidget *context, QString voteId,
                                std::function<void()> onScheduled) {
    QPointer<QWidget> self(context);
    const std::optional<RerunWindow> window = co_await showRerunDialog(context);
    if (!self || !window)
        co_return;
    // Doubles as the success flag: empty means that the call went through.
    QString failure;
    try {
        // Read inside the try block, so an exception while obtaining the service is reported like
        // a failed call.
        const auto service = core::ProviderScope::root().read(votingServiceProvider);
        const QDateTime start = window->start, end = window->end;
        co_await service->rerunVote(voteId, start, end);
    } catch (const std::exception &e) {
        // The fixed prefix keeps `failure` non-empty even when the exception has no message;
        // otherwise it would pass for a success.
        failure = QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
    }
    // Runs before the widget test because the rerun stands whether or not the page does; the
    // callback must not assume that `context` still exists.
    if (failure.isEmpty() && onScheduled)
        onScheduled();
    // Tested after the callback, which may itself have closed the page.
    if (!self)
        co_return;
    if (failure.isEmpty())
        membership_ui::showColoredSnackBar(self, QStringLiteral("Rerun scheduled successfully."),
                                           membership_ui::kGreen, std::chrono::seconds(4),
                                           QStringLiteral("votingSuccessSnack"));
    else
        membership_ui::showColoredSnackBar(
            self, QStringLiteral("Unable to schedule rerun. ") + failure, membership_ui::kRed,
            std::chrono::seconds(4), QStringLiteral("votingErrorSnack"));
}

} // namespace kelmar::voting
