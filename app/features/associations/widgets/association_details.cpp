/*
 * Draws one association's card and fills it from the backend. The constructor shows the user's
 * cached content if there is some and starts a load; _loadAssociationData() writes the answers
 * into the fields, refresh() copies the fields to the widgets, and _saveCache() keeps them for the
 * next card. A load that is not silent ends in _finishLoading(), which tells the dashboard after a
 * short animation. The per-user cache and the list of open cards are shared by the whole process.
 * The loading coroutines can outlive the card, so they hold a QPointer to it and test it after
 * waiting.
 */
#include "features/associations/widgets/association_details.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/preferences.h"
#include "core/services/own_user_row.h"
#include "core/services/service_support.h"
#include "core/services/ui_cache_manager.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/network_image.h"
#include "core/widgets/shown_again.h"
#include "features/associations/models/association_data.h"
#include "features/associations/pages/profile_page/association_profile_page.h"
#include "features/billing/services/plan_entitlement_service.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <stdexcept>

namespace kelmar::associations {

using core::AppTheme;
using core::MaterialIcons;

namespace {

// Waits for a read whose answer no longer matters.
template<class T> QCoro::Task<> settleQuietly(QCoro::Task<T> read) {
    try {
        co_await std::move(read);
    } catch (...) {
    }
}

struct CacheEntry {
    std::optional<QString> associationId;
    std::optional<QString> avatarUrl;
    std::optional<QString> planName;
    QHash<QString, QString> displayData;
    QStringList newsItems;
};

QHash<QString, CacheEntry> &cacheByUserId() {
    static QHash<QString, CacheEntry> cache;
    return cache;
}

// The initialiser runs for its side effect: it hands the clear function to UiCacheManager before
// any card exists.
const bool registeredClear = [] {
    UiCacheManager::registerClearFunction(UiCacheManager::Slot::AssociationDetails,
                                          clearAssociationDetailsCache);
    return true;
}();

// The keys must match those refresh() reads and _loadAssociationData() writes; a key missing here
// would show as empty text.
QHash<QString, QString> initialDisplayData() {
    return {{QStringLiteral("type"), QStringLiteral("Association")},
            {QStringLiteral("name"), QStringLiteral("Loading...")},
            {QStringLiteral("phone"), QStringLiteral("Not set")},
            {QStringLiteral("established"), QStringLiteral("Not set")},
            {QStringLiteral("location"), QStringLiteral("Not set")}};
}

QString orFallback(const QString &value, const char *fallback) {
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

// Rethrowing is how the stored exception's type is found: a std::exception gives its what() text,
// anything else the fixed text. The pointer must not be null.
QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

} // namespace

void clearAssociationDetailsCache() {
    cacheByUserId().clear();
}

namespace {
// The cards are not owned. A destroyed card leaves a null pointer, which the next constructor or
// reload removes, so the destructor has nothing to unregister.
QList<QPointer<AssociationDetails>> &openCards() {
    static QList<QPointer<AssociationDetails>> cards;
    return cards;
}
} // namespace

void reloadAssociationDetails() {
    QList<QPointer<AssociationDetails>> &cards = openCards();
    cards.removeAll(nullptr);
    for (const QPointer<AssociationDetails> &card : std::as_const(cards))
        card->_loadAssociationData(true);
}

// Returned by reference so that it can be changed. A new value counts from the next
// _finishLoading(), not for an animation already running.
std::chrono::milliseconds &AssociationDetails::revealDuration() {
    static std::chrono::milliseconds d{500};
    return d;
}

std::chrono::milliseconds &AssociationDetails::tickerInterval() {
    static std::chrono::milliseconds d{4000};
    return d;
}

std::function<QWidget *(const QString &, core::BackendClient *)> &
AssociationDetails::profilePageFactory() {
    static std::function<QWidget *(const QString &, core::BackendClient *)> factory =
        [](const QString &id, core::BackendClient *client) -> QWidget * {
        return new AssociationProfilePage(id, client);
    };
    return factory;
}

// Case does not matter: "Premium" and "premium" both give #8B5CF6. A name not listed, such as
// "Gold", gets the final green.
QColor AssociationDetails::planColor(const QString &planName) {
    const QString p = planName.toLower();
    if (p == QLatin1String("loading..."))
        return QColor("#5A6B7C");
    if (p == QLatin1String("free"))
        return QColor("#F59E0B");
    if (p == QLatin1String("basic"))
        return QColor("#7C3AED");
    if (p == QLatin1String("premium"))
        return QColor("#8B5CF6");
    return QColor("#10B981");
}

AssociationDetails::AssociationDetails(std::function<void()> onInitialLoadComplete,
                                       core::BackendClient *client, QWidget *parent)
    : QWidget(parent)
    , m_onInitialLoadComplete(std::move(onInitialLoadComplete))
    , m_client(client)
    , _displayData(initialDisplayData()) {
    (void)registeredClear;
    setObjectName(QStringLiteral("associationDetails"));
    const auto &palette = AppTheme::current().palette();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_views = new QStackedWidget(this);
    // Drawn on the same card surface as the other home cards.
    m_views->setObjectName(QStringLiteral("associationDetailsCard"));
    m_views->setStyleSheet(
        QStringLiteral("QStackedWidget#associationDetailsCard{background:%1;border:1px solid %2;"
                       "border-radius:16px;}")
            .arg(palette.isDark() ? "#121417" : "#FFFFFF",
                 palette.isDark() ? "#2A2E35" : "#E5E7EB"));
    outer->addWidget(m_views);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("detailsContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 12);
    auto *header = new QHBoxLayout;
    m_avatar = new QLabel(content);
    m_avatar->setObjectName(QStringLiteral("detailsAvatar"));
    // The 48-pixel square and the radius of 24 make a circle. refresh() passes the same 24 to
    // NetworkImage::load(), so the size and both radii change together.
    m_avatar->setFixedSize(48, 48);
    m_avatar->setAlignment(Qt::AlignCenter);
    m_avatar->setCursor(Qt::PointingHandCursor);
    m_avatar->setPixmap(MaterialIcons::pixmap(QStringLiteral("business"), 26, QColor("#7C3AED")));
    m_avatar->setStyleSheet(QStringLiteral("background:#EDE4FF;border-radius:24px;"));
    // A QLabel has no clicked signal, so eventFilter() picks up the mouse release.
    m_avatar->installEventFilter(this);
    header->addWidget(m_avatar);
    auto *names = new QVBoxLayout;
    m_type = new QLabel(content);
    m_type->setTextFormat(Qt::PlainText);
    m_type->setObjectName(QStringLiteral("detailsType"));
    m_type->setStyleSheet(QStringLiteral("color:%1;").arg(palette.mutedText().name()));
    // A long name is cut with an ellipsis (whole in the tooltip), never widening the dashboard.
    m_name = new ElidedLabel(content);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setObjectName(QStringLiteral("detailsName"));
    QFont nf = m_name->font();
    nf.setPointSize(14);
    nf.setBold(true);
    m_name->setFont(nf);
    names->addWidget(m_type);
    names->addWidget(m_name);
    header->addLayout(names, 1);
    column->addLayout(header);

    auto info = [&](const QString &objectName) {
        auto *l = new QLabel(content);
        l->setObjectName(objectName);
        return l;
    };
    auto *row1 = new QHBoxLayout;
    m_phone = info(QStringLiteral("detailsPhone"));
    m_established = info(QStringLiteral("detailsEstablished"));
    row1->addWidget(m_phone, 1);
    row1->addWidget(m_established, 1);
    column->addLayout(row1);
    auto *row2 = new QHBoxLayout;
    m_location = info(QStringLiteral("detailsLocation"));
    m_planChip = info(QStringLiteral("planChip"));
    row2->addWidget(m_location, 1);
    row2->addWidget(m_planChip);
    column->addLayout(row2);

    m_newsLoading = info(QStringLiteral("newsLoading"));
    m_newsLoading->setText(QStringLiteral("Loading activities..."));
    m_newsLine = info(QStringLiteral("newsLine"));
    // The ticker runs as one line: its text must not widen the card, and with it the column.
    m_newsLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_newsEmpty = info(QStringLiteral("newsEmpty"));
    m_newsEmpty->setText(QStringLiteral("No recent activities to display"));
    column->addWidget(m_newsLoading);
    column->addWidget(m_newsLine);
    column->addWidget(m_newsEmpty);
    // Page 0 of the stack; the error view added later is page 1, and refresh() selects them by
    // these numbers.
    m_views->addWidget(content);

    auto *errorView = new QWidget;
    errorView->setObjectName(QStringLiteral("detailsError"));
    auto *el = new QVBoxLayout(errorView);
    auto *ei = new QLabel(errorView);
    ei->setPixmap(MaterialIcons::pixmap(QStringLiteral("error_outline"), 32, palette.error));
    el->addWidget(ei, 0, Qt::AlignHCenter);
    el->addWidget(new QLabel(QStringLiteral("Failed to load association data"), errorView), 0,
                  Qt::AlignHCenter);
    auto *retry = new QPushButton(QStringLiteral("Retry"), errorView);
    retry->setObjectName(QStringLiteral("detailsRetry"));
    retry->setFlat(true);
    connect(retry, &QPushButton::clicked, this, [this] {
        _isLoading = true;
        _error.reset();
        refresh();
        _loadAssociationData(false);
    });
    el->addWidget(retry, 0, Qt::AlignHCenter);
    m_views->addWidget(errorView);

    // The animation and the timer must exist before the first load below. A load with nobody
    // signed in throws before its first co_await, so it reaches _finishLoading() while this
    // constructor is still running.
    _blurAnimationController = new QVariantAnimation(this);
    _blurAnimationController->setStartValue(0.0);
    _blurAnimationController->setEndValue(1.0);
    _blurAnimationController->setEasingCurve(QEasingCurve::OutCubic);
    _newsTimer = new QTimer(this);
    connect(_newsTimer, &QTimer::timeout, this, [this] {
        // The timer is not stopped when a reload empties the list; this test then avoids a modulo
        // by zero.
        if (_newsItems.isEmpty())
            return;
        // Wraps round: with 5 items, index 4 is followed by (4 + 1) % 5 = 0.
        _currentNewsIndex = (_currentNewsIndex + 1) % int(_newsItems.size());
        refresh();
    });

    openCards().removeAll(nullptr);
    openCards().append(this);
    _userId = service_support::signedInUserId(m_client);
    const auto cached = _userId ? cacheByUserId().constFind(*_userId) : cacheByUserId().constEnd();
    if (cached != cacheByUserId().constEnd()) {
        // The entry is copied out before the load starts, because _saveCache() inserts into the
        // same hash and can make the iterator invalid.
        _associationId = cached->associationId;
        _avatarUrl = cached->avatarUrl;
        _planName = cached->planName.value_or(QStringLiteral("Loading..."));
        _displayData = cached->displayData;
        _newsItems = cached->newsItems;
        // These flags go down at once, as the silent load below does not raise them. It does not
        // call _finishLoading() either, which is why the dashboard is told separately.
        _isLoading = false;
        _isNewsLoading = false;
        if (!_newsItems.isEmpty())
            _startNewsTicker();
        refresh();
        _loadAssociationData(true);
        // Reported after the first frame, as a dashboard counts its parts once they are drawn.
        QPointer<AssociationDetails> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->_notifyInitialLoadComplete();
        });
    } else {
        refresh();
        _loadAssociationData(false);
    }
    // The association's details edited on another page show on return.
    core::onShownAgain(this, [this] { _loadAssociationData(true); });
    // A plan change reaches the card as it reaches the sidebar's locks: through the entitlement.
    connect(&PlanEntitlementService::shared(), &PlanEntitlementService::changed, this, [this] {
        // The comparison is with the name on the card: if it reads "Free" and the entitlement's
        // tier is now named "Premium", the card reloads. _userId and _associationId are tested
        // before they are dereferenced, so the order of the conditions matters.
        const PlanEntitlement &now = PlanEntitlementService::shared().current();
        // Only this card's own user and association: a sign-out's change is not a plan change.
        if (now.isLoading || now.userId.isEmpty() || !_userId || now.userId != *_userId ||
            !_associationId || now.associationId != *_associationId ||
            tierName(now.tier) == _planName)
            return;
        _loadAssociationData(true);
    });

    _bounceController = new QVariantAnimation(this);
    _bounceController->setDuration(int(pulseDuration.count()));
    _bounceController->setStartValue(0.0);
    _bounceController->setKeyValueAt(0.5, 0.15);
    _bounceController->setEndValue(0.0);
    _bounceController->setEasingCurve(QEasingCurve::OutElastic);
    _bounceController->setLoopCount(-1);
    _loadClickedState();
}

AssociationDetails::~AssociationDetails() = default;

core::BackendClient &AssociationDetails::backend() const {
    return service_support::resolveClient(m_client);
}

bool AssociationDetails::isPulsing() const {
    return _bounceController->state() == QAbstractAnimation::Running;
}

// The key ends in the user's id, so each account sees the pulse until it has tapped the avatar
// itself. With nobody signed in, nothing is read and the pulse runs.
void AssociationDetails::_loadClickedState() {
    if (_userId)
        _hasClickedAvatar =
            platform::preferences().boolValue(QStringLiteral("avatar_clicked_") + *_userId, false);
    if (!_hasClickedAvatar)
        _bounceController->start();
}

bool AssociationDetails::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_avatar && event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton)
            _onAvatarTap();
    }
    return QWidget::eventFilter(watched, event);
}

// The first tap stops the pulse and is remembered for the signed-in user, even when the
// association id is not known yet and no page opens.
QCoro::Task<> AssociationDetails::_onAvatarTap() {
    if (!_hasClickedAvatar) {
        _hasClickedAvatar = true;
        _bounceController->stop();
        refresh();
        if (const std::optional<QString> uid = service_support::signedInUserId(m_client))
            platform::preferences().setValue(QStringLiteral("avatar_clicked_") + *uid, true);
    }
    _navigateToAssociationProfile();
    co_return;
}

void AssociationDetails::_navigateToAssociationProfile() {
    if (!_associationId)
        return;
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (nav && profilePageFactory())
        nav->push(profilePageFactory()(*_associationId, m_client));
}

// Loads the user row, then the association, its plan and its news. A silent load starts without
// touching what is shown and, once a first load is done, keeps it on failure. A load that is not
// silent clears the error first and ends with _finishLoading().
QCoro::Task<> AssociationDetails::_loadAssociationData(bool silent) {
    QPointer<AssociationDetails> self(this);
    if (!silent) {
        _error.reset();
        refresh();
    }
    bool failed = false;
    QString failure;
    try {
        const std::optional<QString> uid = service_support::signedInUserId(m_client);
        if (!uid)
            throw std::runtime_error("Not logged in");
        core::BackendClient &client = backend();
        auto readOwnUserRowTask =
            core::readOwnUserRow(client, *uid, QStringLiteral("association_id"));
        const std::optional<QJsonObject> user = co_await readOwnUserRowTask;
        // A missing row and an id that is null or not text end the same way: without an id the
        // three reads cannot be built.
        if (!user || !user->value("association_id").isString())
            throw std::runtime_error("No association found for this user");
        const QString associationId = user->value("association_id").toString();
        if (self)
            _associationId = associationId;
        // The row, the plan and the news travel at once; their answers are taken in this order, and
        // none is left running when an earlier one fails.
        const core::PostgrestQuery assocQuery =
            client.from("associations").select("*").eq("id", associationId);
        const core::PostgrestQuery planQuery = client.from("subscriptions")
                                                   .select("plan:plan_id(*)")
                                                   .eq("association_id", associationId);
        const core::PostgrestQuery newsQuery = client.from("activity_logs")
                                                   .select("description, created_at")
                                                   .eq("association_id", associationId)
                                                   .order("created_at", false)
                                                   .limit(5);
        QCoro::Task<QJsonObject> assocRead = assocQuery.single();
        QCoro::Task<std::optional<QJsonObject>> planRead = planQuery.maybeSingle();
        QCoro::Task<QJsonArray> newsRead = newsQuery.rows();
        QJsonObject row;
        // C++ allows no co_await inside a catch block, so the exception is stored here and the
        // other reads are awaited after the block.
        std::exception_ptr earlier;
        try {
            row = co_await std::move(assocRead);
        } catch (...) {
            earlier = std::current_exception();
        }
        // If the association read fails, the plan and news reads are awaited and their results
        // dropped; then the first error goes on to the outer catch, which turns it into the card's
        // message.
        if (earlier) {
            auto settleQuietlyTask = settleQuietly(std::move(planRead));
            co_await settleQuietlyTask;
            auto settleQuietlyTask2 = settleQuietly(std::move(newsRead));
            co_await settleQuietlyTask2;
            std::rethrow_exception(earlier);
        }
        if (self) {
            const QJsonValue avatar = row.value("avatar_url");
            _avatarUrl =
                avatar.isString() ? std::optional<QString>(avatar.toString()) : std::nullopt;
        }
        // Not tied to self: AssociationData is shared, so the row is stored even if the card has
        // gone. _displayData is filled from it below.
        AssociationData::setData(row);

        std::optional<QJsonObject> subscription;
        try {
            subscription = co_await std::move(planRead);
        } catch (...) {
            earlier = std::current_exception();
        }
        if (earlier || !self) {
            auto settleQuietlyTask3 = settleQuietly(std::move(newsRead));
            co_await settleQuietlyTask3;
            if (earlier)
                std::rethrow_exception(earlier);
            co_return;
        }
        if (subscription && subscription->value("plan").isObject()) {
            const QJsonValue display = subscription->value("plan").toObject().value("display_name");
            _planName = display.isString() ? display.toString() : QStringLiteral("Free");
        }
        _displayData = {
            {QStringLiteral("type"), orFallback(AssociationData::type, "Association")},
            {QStringLiteral("name"), orFallback(AssociationData::name, "Association")},
            {QStringLiteral("phone"), orFallback(AssociationData::phone, "Not set")},
            {QStringLiteral("established"), orFallback(AssociationData::established, "Not set")},
            {QStringLiteral("location"), orFallback(AssociationData::location, "Not set")},
        };
        // The header shows and is cached before the news arrives. Until _loadNewsItems() saves
        // again, the cache entry holds the earlier news list, which is empty on a first load.
        refresh();
        _saveCache();
        // The running read is handed over by move. _loadNewsItems() catches its own failures, so
        // bad news data does not bring up the error view.
        auto loadNewsItemsTask = _loadNewsItems(std::move(newsRead), silent);
        co_await loadNewsItemsTask;
    } catch (...) {
        failed = true;
        failure = errorText(std::current_exception());
    }
    if (!self)
        co_return;
    // A silent failure is shown only while a first load or a retry is unfinished. After that the
    // card stays as it was, for instance when a reload fails offline.
    if (failed && (!silent || _isLoading)) {
        _error = failure;
        refresh();
    }
    // Runs after a failure too, so the dashboard's callback is not held up by an error.
    if (!silent)
        _finishLoading();
}

// Replaces the news only when the whole answer is good: the new list is built aside and assigned
// after the loop, so a failed read or a row without text leaves the old items in place.
QCoro::Task<> AssociationDetails::_loadNewsItems(QCoro::Task<QJsonArray> read, bool silent) {
    QPointer<AssociationDetails> self(this);
    if (!silent) {
        _isNewsLoading = true;
        refresh();
    }
    try {
        const QJsonArray rows = co_await std::move(read);
        if (!self)
            co_return;
        QStringList items;
        for (const QJsonValue &v : rows) {
            const QJsonValue d = v.toObject().value("description");
            if (!d.isString())
                throw std::runtime_error("activity description is not text");
            const QString text = d.toString();
            // Empty and repeated texts are skipped and the newest-first order stays: "A", "B",
            // "A", "" gives A, B.
            if (!text.isEmpty() && !items.contains(text))
                items << text;
        }
        _newsItems = items;
        _isNewsLoading = false;
        _currentNewsIndex = 0;
        refresh();
        _saveCache();
        if (!_newsItems.isEmpty())
            _startNewsTicker();
        qCDebug(service_support::debugConsole).noquote() << "=== Latest 5 News Items ===";
        for (int i = 0; i < _newsItems.size(); ++i)
            qCDebug(service_support::debugConsole).noquote()
                << QStringLiteral("%1: %2").arg(i + 1).arg(_newsItems.at(i));
        qCDebug(service_support::debugConsole).noquote() << QString(27, QLatin1Char('='));
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error loading news items: "),
                                      std::current_exception());
        // After a silent failure with news on the card nothing changes. Otherwise the loading line
        // goes, and the card shows the items it still has or the empty text.
        if (self && (!silent || _newsItems.isEmpty())) {
            _isNewsLoading = false;
            refresh();
        }
    }
}

void AssociationDetails::_saveCache() {
    if (!_userId)
        return;
    cacheByUserId().insert(
        *_userId, CacheEntry{_associationId, _avatarUrl, _planName, _displayData, _newsItems});
}

// No handler here draws the animation's values; it serves as a delay, 500 ms unless
// revealDuration() was changed, before _isLoading falls and the dashboard is told.
void AssociationDetails::_finishLoading() {
    _blurAnimationController->stop();
    _blurAnimationController->setDuration(int(revealDuration().count()));
    QPointer<AssociationDetails> self(this);
    // A single-shot connection, as otherwise each retry would add one more handler to the same
    // animation.
    connect(
        _blurAnimationController, &QVariantAnimation::finished, this,
        [self] {
            if (!self)
                return;
            self->_isLoading = false;
            self->refresh();
            self->_notifyInitialLoadComplete();
        },
        Qt::SingleShotConnection);
    _blurAnimationController->start();
}

void AssociationDetails::_notifyInitialLoadComplete() {
    if (_initialLoadNotified)
        return;
    // Set before the call, so that a callback which leads back here does not run twice. Later
    // retries end here too and stop at the test above.
    _initialLoadNotified = true;
    if (m_onInitialLoadComplete)
        m_onInitialLoadComplete();
}

void AssociationDetails::_startNewsTicker() {
    _newsTimer->stop();
    _newsTimer->start(tickerInterval());
}

// Brings the widgets in line with the fields, so callers change the fields first and then call it.
// It can be repeated as often as needed.
void AssociationDetails::refresh() {
    m_views->setCurrentIndex(_error ? 1 : 0);
    m_type->setText(_displayData.value(QStringLiteral("type")));
    m_name->setText(_displayData.value(QStringLiteral("name")));
    m_phone->setText(_displayData.value(QStringLiteral("phone")));
    m_established->setText(_displayData.value(QStringLiteral("established")));
    m_location->setText(_displayData.value(QStringLiteral("location")));
    m_planChip->setText(_planName + QStringLiteral(" Plan"));
    m_planChip->setProperty("planName", _planName);
    const QColor chip = planColor(_planName);
    // The tint is the chip's own colour at a tenth of its opacity; HexArgb is needed because
    // name() by default leaves out the alpha.
    QColor tint = chip;
    tint.setAlphaF(0.1);
    m_planChip->setStyleSheet(
        QStringLiteral("color:%1;background:%2;border-radius:10px;padding:2px 8px;")
            .arg(chip.name(), tint.name(QColor::HexArgb)));
    // Exactly one of the three lines is meant to show: loading, the items, or the empty text.
    m_newsLoading->setVisible(_isNewsLoading);
    m_newsLine->setVisible(!_isNewsLoading && !_newsItems.isEmpty());
    m_newsEmpty->setVisible(!_isNewsLoading && _newsItems.isEmpty());
    m_newsLine->setText(_newsItems.join(QString::fromUtf8("   \u25CF   ")));
    const QString avatar = _avatarUrl.value_or(QString());
    // refresh() runs on every ticker step, so the last address is kept on the label and the
    // picture is fetched only when it changes.
    if (avatar != m_avatar->property("avatarUrl").toString()) {
        m_avatar->setProperty("avatarUrl", avatar);
        // The icon comes back first: the previous picture does not stay while the new one loads,
        // and the icon remains if that fails.
        m_avatar->setPixmap(
            MaterialIcons::pixmap(QStringLiteral("business"), 26, QColor("#7C3AED")));
        if (!avatar.isEmpty() && (m_client || core::BackendClient::hasInstance()))
            NetworkImage::load(m_avatar, avatar, 24, backend().http().networkAccessManager());
    }
}

} // namespace kelmar::associations
