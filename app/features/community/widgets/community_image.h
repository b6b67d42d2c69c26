// An image of the community shown from its address: fetched once, decoded at the size it is
// drawn at, and kept in a process-wide cache bounded in bytes, so that scrolling a long feed
// neither refetches nor holds full-size pictures. Only addresses of the backend's own storage
// are fetched; any other address shows the placeholder.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

namespace kelmar::community {

class CommunityImage final : public QWidget {
    Q_OBJECT
public:
    enum class Fit { Cover, Contain };
    static constexpr qint64 cacheBytes = 96LL * 1024 * 1024;

    explicit CommunityImage(QWidget *parent = nullptr);

    void setSource(const std::optional<QString> &url);
    void setFit(Fit fit) { m_fit = fit; }
    void setRadius(int radius) { m_radius = radius; }
    void setCircle(bool circle) { m_circle = circle; }
    void setPlaceholder(const QColor &colour) { m_placeholder = colour; }

    const std::optional<QString> &source() const { return m_url; }
    bool hasImage() const { return !m_image.isNull(); }
    bool failed() const { return m_failed; }

    // Whether `url` points into the backend's own storage.
    static bool isOwnStorageUrl(const QString &url);
    // Drops every cached picture (tests; the benchmark's cold start).
    static void clearCache();
    static qint64 cachedBytes();

signals:
    void loaded();
    void failedToLoad();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void request();
    void deliver(const QByteArray &bytes, bool ok);

    std::optional<QString> m_url;
    QImage m_image;
    QSize m_decodedFor;
    Fit m_fit = Fit::Cover;
    int m_radius = 0;
    bool m_circle = false;
    bool m_failed = false;
    QColor m_placeholder{0xF8, 0xFA, 0xFF};
};

} // namespace kelmar::community
