// The box in which a member writes a post and attaches up to ten images. Publishing stores the
// images one after another, then creates the post; when anything fails, the images stored for it
// are removed again and the text and images stay for another try.
#pragma once

#include "features/community/models/community_models.h"

#include <QByteArray>
#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QPlainTextEdit;
class QPushButton;
class QHBoxLayout;

namespace kelmar::community {

class CommunityService;

struct PendingImage {
    QString name;
    QByteArray bytes;
};

class CommunityComposer final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxImages = 10;

    CommunityComposer(std::shared_ptr<const CommunityService> service,
                      std::function<void()> onPosted, bool compact = false,
                      QWidget *parent = nullptr);

    // The extension and type an image is stored with, from its file name.
    static QString extensionOf(const QString &fileName);
    static QString mimeTypeOf(const QString &extension);

    QCoro::Task<> _pickImages();
    QCoro::Task<> _publish();
    void removePending(int index);

    const QList<PendingImage> &pending() const { return m_pending; }
    bool isPublishing() const { return m_publishing; }
    QPlainTextEdit *textField() const { return m_body; }

private:
    void sync();

    std::shared_ptr<const CommunityService> m_service;
    std::function<void()> m_onPosted;
    QList<PendingImage> m_pending;
    bool m_publishing = false;
    QPlainTextEdit *m_body = nullptr;
    QWidget *m_thumbs = nullptr;
    QPushButton *m_photo = nullptr;
    QPushButton *m_publish = nullptr;
};

} // namespace kelmar::community
