// The public discovery page: an endless-looking mosaic of banners with slogans, a search of the
// active associations by name, type or country, the results as community cards, and the call to
// register an association of one's own. Needs no sign-in; always in the light look. A back
// request replaces it by the public landing page.
#pragma once

#include "core/navigation/app_navigator.h"
#include "core/providers/subscription.h"
#include "features/join_communities/models/association_model.h"

#include <QStringList>
#include <QWidget>

#include <utility>

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kelmar::join_communities {

class JoinCommunitiesPage : public QWidget, public core::BackRequestHandler {
    Q_OBJECT
public:
    static constexpr int narrowWidth = 800;
    static constexpr int wideGridWidth = 1200;
    static constexpr int pageSize = 8;
    static constexpr int shownResults = 9;
    static constexpr int loadDelayMs = 100;
    static constexpr int searchDelayMs = 100;

    explicit JoinCommunitiesPage(QWidget *parent = nullptr);
    ~JoinCommunitiesPage() override;

    // The sixty slogans (title, subtitle), in position order.
    static const QList<std::pair<QString, QString>> &slogans();

    // Replaces the page by the landing page and refuses the pop.
    bool mayPop() override;

    const QStringList &shownBanners() const { return m_displayedImages; }
    bool isSearching() const { return m_isSearching; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _initializeImages();
    void _shuffleImages();
    void _setupInfiniteScroll();
    void _loadMoreImages();
    void _performSearch();
    void _clearSearch();
    void _showProfile(const AssociationModel &association);
    void _showJoinModal(const AssociationModel &association);
    void _showAboutPage();
    void rebuildSection();
    void placeSearchBar();
    QWidget *buildMosaic();
    QWidget *buildResults(const QList<AssociationModel> &matches, const QString &query);
    QWidget *buildNoResults(const QString &query);
    QWidget *buildCallToAction();
    bool narrow() const { return width() < narrowWidth; }

    QStringList m_allImages;
    QStringList m_shuffledImages;
    QStringList m_displayedImages;
    int m_pagesLoaded = 0;
    bool m_isLoadingMore = false;
    bool m_firstPageShown = false;
    bool m_firstLoadScheduled = false;
    bool m_isSearching = false;
    bool m_lastNarrow = false;

    QScrollArea *m_scroll = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_searchBar = nullptr;
    QLineEdit *m_searchField = nullptr;
    QLabel *m_searchIcon = nullptr;
    QToolButton *m_clear = nullptr;
    QVBoxLayout *m_sectionHolder = nullptr;
    QWidget *m_section = nullptr;
    QString m_sectionKey;
    core::Subscription m_filtered;
    core::Subscription m_query;
};

} // namespace kelmar::join_communities
