// The frame of a dashboard card that lists rows of the signed-in user's association: a rounded,
// bordered card with its head (an icon, the title, the count at the right) over the body, the
// association found first (or taken from the card's memory of the last opening), and the rows'
// table followed on the "public:<table>:association_id=eq.<id>" channel with one quiet reload
// per burst of changes.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace kelmar::core {
class RealtimeChannel;
}

namespace kelmar {

struct FeedCardLook {
    QString objectName;
    int radius = 16;         // of the border's corners
    QWidget *icon = nullptr; // the head's leading icon
    QString title;
    QString countName;    // the count's object name
    int bodySpacing = -1; // between the body's rows; -1 leaves the style's
};

// What the card follows: the changes of `table` on its association's channel; `concerns` picks
// those that reload the card and `logLine` (followed by the association) is printed for each.
struct FeedCardChanges {
    QString table;
    std::function<bool(const QJsonObject &newRow)> concerns;
    QString logLine;
};

class AssociationFeedCard : public QWidget {
    Q_OBJECT
public:
    // The pause between the first change of a burst and the reload it causes (tests lengthen it
    // where a loaded machine may spread one burst's changes further apart).
    static inline std::chrono::milliseconds refreshThrottle{500};

    ~AssociationFeedCard() override;

    bool isLoading() const { return m_isLoading; }
    const QString &associationId() const { return m_associationId; }
    // Completed loads, silent ones included.
    int loadCount() const { return m_loadCount; }

    // The association from the signed-in user's row (unless known), then the first load.
    QCoro::Task<> _loadAssociationId();

signals:
    void loaded();

protected:
    // `userColumns`: what the card reads of the signed-in user's row.
    AssociationFeedCard(const FeedCardLook &look, FeedCardChanges changes, QString userColumns,
                        QWidget *parent);

    // The signed-in user's entry of the card's memory, if any.
    template<class Entry> const Entry *remembered(const QHash<QString, Entry> &cache) const {
        const auto it = m_userId ? cache.constFind(*m_userId) : cache.constEnd();
        return it == cache.constEnd() ? nullptr : &*it;
    }

    // Called last by the card's constructor. With `remembered` (the card has set the association
    // and rows of the last opening) they show at once and reload quietly; else the association
    // is looked up.
    void start(bool remembered);
    // "<n> <one>" or "<n> <many>"; nothing for no rows.
    void showCount(int total, const QString &one, const QString &many);
    // Once the association is known; again is harmless.
    void _setupRealtimeSubscriptions();
    // After a load that gave the rows: counted, remembered, shown, followed, announced.
    void finishLoad();

    // Brings the body in line with the card's state.
    virtual void sync() = 0;
    // Takes the association (and whatever else the card reads) from the user's row; false when
    // there is none to wait for. May throw.
    virtual bool takeAssociation(const std::optional<QJsonObject> &row) = 0;
    // After a failed look-up, before the card shows it.
    virtual void associationFailed() {}
    virtual QCoro::Task<> load(bool silent) = 0;
    // Keeps the association and rows for the next opening.
    virtual void _saveCache() = 0;

    std::optional<QString> m_userId;
    QString m_associationId;
    bool m_isLoading = true;
    int m_loadCount = 0;
    QVBoxLayout *m_body = nullptr;

private:
    void _debouncedRefresh();
    static QCoro::Task<> throttledReload(QPointer<AssociationFeedCard> card);

    FeedCardChanges m_changes;
    QString m_userColumns;
    core::RealtimeChannel *m_channel = nullptr;
    bool m_subscribed = false;
    bool m_refreshPending = false;
    QLabel *m_count = nullptr;
};

} // namespace kelmar
