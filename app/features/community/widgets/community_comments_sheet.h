// The discussion under one timeline entry, as a bottom sheet: the comments as threads (the
// newest conversation first, each answer under the comment it answers, oldest first), an answer
// to any comment, and new comments. A broadcast's discussion, and that of a member's re-share of
// a broadcast, is the broadcast delivery's.
#pragma once

#include "features/community/models/community_models.h"

#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace kelmar::community {

class CommunityService;

class CommunityCommentsSheet final : public QWidget {
    Q_OBJECT
public:
    // As tall as most of the window whatever the thread holds, so that the thread has room to
    // scroll and the composer stays inside the window (the navigator bounds the sheet).
    bool hasHeightForWidth() const override { return false; }
    QSize sizeHint() const override;
    CommunityCommentsSheet(CommunityPost post, std::shared_ptr<const CommunityService> service,
                           std::function<void()> onCommentAdded, QWidget *parent = nullptr);

    // The comments in display order; each appears once whatever its parent links say.
    static QList<CommunityComment> threadedComments(const QList<CommunityComment> &comments);

    QCoro::Task<> _load();
    QCoro::Task<> _send();

    bool isLoading() const { return m_loading; }
    bool isSending() const { return m_sending; }
    const std::optional<QString> &replyToId() const { return m_replyToId; }
    void setReplyTo(std::optional<QString> id);

private:
    QCoro::Task<> loadOnOpen();
    void sync();
    QWidget *commentRow(const CommunityComment &c);
    std::optional<QString> broadcastDelivery() const;

    CommunityPost m_post;
    std::shared_ptr<const CommunityService> m_service;
    std::function<void()> m_onCommentAdded;
    QList<CommunityComment> m_comments;
    bool m_loading = true;
    bool m_sending = false;
    std::optional<QString> m_replyToId;

    QVBoxLayout *m_list = nullptr;
    QWidget *m_replyBar = nullptr;
    QPlainTextEdit *m_input = nullptr;
    QPushButton *m_sendButton = nullptr;
};

} // namespace kelmar::community
