// The masonry layout after a change lays its tiles out exactly as the same tiles laid out from
// scratch, while measuring only the tiles the change can have reached.
#include "core/widgets/masonry_layout.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace kelmar;

namespace {

// A block whose height follows its width, as wrapped text does.
class Wrapping final : public QWidget {
public:
    explicit Wrapping(int area)
        : m_area(area) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return m_area / std::max(1, width); }
    QSize sizeHint() const override { return QSize(100, heightForWidth(100)); }

private:
    int m_area;
};

struct TileShape {
    int height = 0; // of the tile's fixed block
    int area = 0;   // of its wrapping block, if any
};

// A tile as the pages build them: a widget whose own layout holds its content.
QWidget *tileFor(const TileShape &shape) {
    auto *tile = new QWidget;
    auto *box = new QVBoxLayout(tile);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    auto *block = new QWidget(tile);
    block->setObjectName(QStringLiteral("block"));
    block->setFixedHeight(shape.height);
    box->addWidget(block);
    if (shape.area > 0)
        box->addWidget(new Wrapping(shape.area));
    return tile;
}

struct Grid {
    Grid(int width, const QList<TileShape> &tiles) {
        host.resize(width, 100);
        layout = new MasonryLayout(3, 10, &host);
        for (const TileShape &shape : tiles)
            layout->addWidget(tileFor(shape));
        host.show();
        settle();
    }
    void settle() {
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
            host.resize(host.width(), std::max(1, layout->heightForWidth(host.width())));
        }
        QApplication::processEvents();
    }
    QWidget *tile(int i) const { return layout->itemAt(i)->widget(); }
    QList<QRect> geometries() const {
        QList<QRect> out;
        for (int i = 0; i < layout->count(); ++i)
            out.append(tile(i)->geometry());
        return out;
    }

    QWidget host;
    MasonryLayout *layout = nullptr;
};

} // namespace

TEST(MasonryLayout, AfterEachChangeTheTilesLieWhereALayoutFromScratchPutsThem) {
    const QList<TileShape> start = {{120}, {40}, {80, 6000}, {60}, {30}, {90, 9000}, {50}};
    struct Case {
        const char *name;
        // Changes the grid and `tiles` alike; the width the grid is laid out at afterwards.
        std::function<int(Grid &, QList<TileShape> &)> change;
        int mostMeasured; // measurements of tiles until the grid is laid out again
    };
    const QList<Case> cases = {
        {"a page of tiles appended",
         [](Grid &grid, QList<TileShape> &tiles) {
             for (const TileShape shape : {TileShape{200}, TileShape{30, 3000}, TileShape{70}}) {
                 tiles.append(shape);
                 grid.layout->addWidget(tileFor(shape));
             }
             return 600;
         },
         6}, // each new tile as it is added, unseen, and once shown; the others not at all
        {"a tile's content grows and moves the ones after it",
         [](Grid &grid, QList<TileShape> &tiles) {
             tiles[1].height = 260;
             grid.tile(1)->findChild<QWidget *>(QStringLiteral("block"))->setFixedHeight(260);
             return 600;
         },
         1},
        {"a tile's own height is fixed",
         [](Grid &grid, QList<TileShape> &tiles) {
             tiles[4].height = 15;
             grid.tile(4)->findChild<QWidget *>(QStringLiteral("block"))->setFixedHeight(15);
             grid.tile(4)->setFixedHeight(15);
             return 600;
         },
         1},
        {"a tile removed",
         [](Grid &grid, QList<TileShape> &tiles) {
             tiles.removeAt(0);
             delete grid.tile(0);
             return 600;
         },
         0},
        {"a narrower width, which every height follows",
         [](Grid &grid, QList<TileShape> &) {
             grid.host.resize(420, grid.host.height());
             return 420;
         },
         7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<TileShape> tiles = start;
        Grid grid(600, tiles);
        const int measured = grid.layout->measuredCount();
        const int width = c.change(grid, tiles);
        grid.settle();
        EXPECT_LE(grid.layout->measuredCount() - measured, c.mostMeasured);
        const Grid fresh(width, tiles);
        EXPECT_EQ(grid.layout->placedColumns(), fresh.layout->placedColumns());
        EXPECT_EQ(grid.geometries(), fresh.geometries());
        EXPECT_EQ(grid.layout->heightForWidth(width), fresh.layout->heightForWidth(width));
    }
}
