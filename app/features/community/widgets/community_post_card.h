// One entry of a community timeline: author, text (collapsed after 4 lines with images, else
// 14), the embedded original of a share, images, counts, and the signed-in user's actions:
// react, comment, share, and for the author or an administrator edit or remove. Broadcasts
// carry a verified badge and no menu; their reactions, comments and shares, like those of a
// member's re-share of a broadcast, go to the broadcast's delivery. The card keeps no copy of
// the post: every change is reported through `onChanged` and the owning list rebuilds it.
#pragma once

#include "features/community/models/community_models.h"

#include <QFont>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QMenu;

namespace kelmar::community {

class CommunityService;

using PostChanged = std::function<void(std::optional<CommunityPost>, std::optional<QString>)>;

// The text of a post body, collapsed to a number of lines with " more" after it.
class CommunityPostBody final : public QWidget {
    Q_OBJECT
public:
    static constexpr int mediaLineLimit = 4;
    static constexpr int textLineLimit = 14;
    static inline const QString moreLink = QStringLiteral(" more");

    CommunityPostBody(const QString &text, bool hasMedia, QWidget *parent = nullptr);

    static QFont bodyFont();
    // Whether `text` laid out at `width` takes more than `limit` lines.
    static bool exceeds(const QString &text, const QFont &font, int limit, int width);
    // The longest word prefix that fits, with "..." and the link, within the limit.
    static QString _truncatedPostText(const QString &text, const QFont &font, int limit, int width);

    bool isExpanded() const { return m_expanded; }
    bool isCollapsed() const; // shows the preview and the link
    QString shownText() const;
    void setExpanded(bool expanded);
    int lineLimit() const { return m_limit; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout(int width);
    QString htmlFor(int width, bool *overflows) const;

    QString m_text;
    int m_limit;
    bool m_expanded = false;
    bool m_overflows = false;
    int m_laidOutFor = -1;
    QLabel *m_label = nullptr;
    QPushButton *m_less = nullptr;
};

// The original post inside a share, or the notice that it is gone.
class CommunitySharedPost final : public QWidget {
    Q_OBJECT
public:
    explicit CommunitySharedPost(const CommunityPost *original, QWidget *parent = nullptr);
};

class CommunityPostCard final : public QWidget {
    Q_OBJECT
public:
    static constexpr int narrowWidth = 600;

    CommunityPostCard(CommunityPost post, std::shared_ptr<const CommunityService> service,
                      PostChanged onChanged, std::function<void()> onOpenProfile = {},
                      bool canModerate = false, bool flat = false, QWidget *parent = nullptr);

    const CommunityPost &post() const { return m_post; }
    // Takes `refreshed` in place of the card's post when it shows the same (its pictures signed
    // anew), so that the card need not be made again; false when it shows otherwise.
    bool takeRefreshed(const CommunityPost &refreshed);
    bool isBusy() const { return m_busy; }
    bool canModerate() const { return m_canModerate; }
    // Narrower than 600 logical pixels: the action buttons show icons only.
    bool showsIconsOnly() const { return m_narrow; }
    bool _isMine() const;
    // What the entry's actions address: the broadcast delivery for a broadcast and for a member's
    // re-share of one.
    std::optional<QString> broadcastDelivery() const;
    QMenu *optionsMenu() const { return m_menu; }

    QCoro::Task<> _react();
    QCoro::Task<> _share();
    QCoro::Task<> _edit();
    QCoro::Task<> _delete();
    void openComments();

    static QString countText(int count, const QString &noun);

    // The dialogs of the card: the trimmed text, or nothing when closed.
    static QCoro::Task<std::optional<QString>> _shareDialog(QWidget *context, CommunityPost post);
    static QCoro::Task<std::optional<QString>> _textDialog(QWidget *context, QString initial);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void report(std::optional<CommunityPost> updated, std::optional<QString> removed);
    void snack(const QString &text);
    void syncButtons();

    CommunityPost m_post;
    std::shared_ptr<const CommunityService> m_service;
    PostChanged m_onChanged;
    std::function<void()> m_onOpenProfile;
    bool m_canModerate;
    bool m_flat;
    bool m_busy = false;
    bool m_narrow = false;
    QMenu *m_menu = nullptr;
    QPushButton *m_react = nullptr;
    QPushButton *m_comment = nullptr;
    QPushButton *m_shareButton = nullptr;
};

} // namespace kelmar::community
