// Shrinking and compressing profile pictures: the target size rule, the JPEG quality loop and
// the picker's cancel and pick paths.
#include "core/platform/scripted_file_dialogs.h"
#include "core/services/image_service.h"

#include "app/backend/coro_test_util.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kelmar;

namespace {

// These tests feed generated pictures to the image service and decode or re-encode the result to
// check its size, quality and bytes. The fixtures are chosen by how well they compress: a smooth
// gradient fits at the first quality, full noise never fits, and mild noise fits somewhere
// between. The trace shows which qualities were tried. The picker tests go through the same
// compression, with scripted file dialogs in place of the real ones for the length of each test.
QByteArray encode(const QImage &image, const char *format, int quality = -1) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // A quality of -1 leaves the choice to Qt. Tests that compare bytes with the service's output
    // pass the quality found in the trace.
    image.save(&buffer, format, quality);
    return out;
}

QImage gradient(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(0x7C, 0x3A, 0xED));
    g.setColorAt(1, QColor(0x10, 0xB9, 0x81));
    p.fillRect(image.rect(), g);
    return image;
}

// Per-pixel noise: as hard as it gets for JPEG.
QImage noise(int w, int h, quint32 seed = 7) {
    QImage image(w, h, QImage::Format_RGB32);
    // The fixed seed gives the same pixels in every run, so the encoded size does not vary between
    // runs.
    QRandomGenerator rng(seed);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = 0xFF000000u | (rng.generate() & 0xFFFFFFu);
    }
    return image;
}

// Noise at a low amplitude over grey: lands between the extremes of the quality range.
QImage mildNoise(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(11);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // bounded(24) gives 0 to 23, so the grey runs from 116 to 139.
            const int v = 128 + int(rng.bounded(24)) - 12;
            line[x] = qRgb(v, v, v);
        }
    }
    return image;
}

struct SizeCase {
    QSize input;
    QSize expected;
};

class ImageTargetSize : public ::testing::TestWithParam<SizeCase> {};

} // namespace

TEST_P(ImageTargetSize, ShrinksTheLongerSideTo400AndRoundsHalvesAwayFromZero) {
    const SizeCase c = GetParam();
    EXPECT_EQ(ImageService::targetSize(c.input), c.expected);
}

// The longer side becomes 400 and the other follows the ratio: 4000 × 3000 shrinks by 10 to 400 ×
// 300, and 401 × 400 gives 399.002, so 399. For 100 × 500 the height leads, giving 80 × 400. Sizes
// already within 400 stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ImageTargetSize,
    ::testing::Values(SizeCase{{4000, 3000}, {400, 300}}, SizeCase{{3000, 4000}, {300, 400}},
                      SizeCase{{1000, 1000}, {400, 400}}, SizeCase{{200, 100}, {200, 100}},
                      SizeCase{{400, 400}, {400, 400}}, SizeCase{{401, 400}, {400, 399}},
                      // 400 / (800 / 401) is 200.5: rounded up, not to the even 200.
                      SizeCase{{800, 401}, {400, 201}}, SizeCase{{401, 800}, {201, 400}},
                      SizeCase{{1001, 3}, {400, 1}}, SizeCase{{100, 500}, {80, 400}}),
    [](const ::testing::TestParamInfo<SizeCase> &info) {
        // The input size names the case, such as 800x401. Names must be unique within the suite,
        // so each input may appear only once.
        return std::to_string(info.param.input.width()) + "x" +
               std::to_string(info.param.input.height());
    });

TEST(ImageCompression, ReturnsAJpegOfTheTargetSizeForEveryCommonFormat) {
    const QImage photo = gradient(1600, 1200);
    for (const char *format : {"PNG", "JPG", "BMP"}) {
        ImageService::Trace trace;
        const QByteArray out = ImageService::compressImage(encode(photo, format), &trace);
        ASSERT_TRUE(trace.decoded) << format;
        // FF D8 is the marker that opens every JPEG stream.
        EXPECT_TRUE(out.startsWith("\xFF\xD8")) << format << ": not a JPEG";
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(out, "JPG")) << format;
        EXPECT_EQ(decoded.size(), QSize(400, 300)) << format;
        // A smooth picture is small at once: one encoding at the first quality.
        EXPECT_EQ(trace.qualities, QList<int>{85}) << format;
        EXPECT_LE(out.size(), ImageService::targetBytes) << format;
    }
}

TEST(ImageCompression, ASmallImageIsReencodedNotEnlarged) {
    ImageService::Trace trace;
    const QByteArray out = ImageService::compressImage(encode(gradient(200, 100), "PNG"), &trace);
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(out, "JPG"));
    // Both sides are already under 400, so the size stays. Loading it as JPG shows that the PNG
    // was still converted.
    EXPECT_EQ(decoded.size(), QSize(200, 100));
}

TEST(ImageCompression, BytesThatAreNoImageComeBackUnchanged) {
    // Empty input and a bare PNG signature are among the cases: a recognisable start is not enough
    // if nothing can be decoded. The empty list of qualities shows that no encoding was tried.
    for (const QByteArray &input : {QByteArray("%PDF-1.4 not a picture"), QByteArray(),
                                    QByteArray("\x89PNG\r\n\x1a\n", 8), QByteArray(5000, '\x07')}) {
        ImageService::Trace trace;
        EXPECT_EQ(ImageService::compressImage(input, &trace), input);
        EXPECT_FALSE(trace.decoded);
        EXPECT_TRUE(trace.qualities.isEmpty());
    }
}

TEST(ImageCompression, ADetailedImageIsTriedDownToQuality30AndReturnedThere) {
    // The picture already has the target size, so no scaling changes its pixels. As PNG is
    // lossless, the test can encode the same pixels itself and compare bytes.
    const QImage detailed = noise(400, 400);
    ImageService::Trace trace;
    const QByteArray out = ImageService::compressImage(encode(detailed, "PNG"), &trace);
    // From 85 down to 30 in steps of 5 makes twelve encodings. The last one is returned even
    // though it is still over the goal.
    EXPECT_EQ(trace.qualities, (QList<int>{85, 80, 75, 70, 65, 60, 55, 50, 45, 40, 35, 30}));
    EXPECT_GT(out.size(), ImageService::targetBytes) << "the fixture must stay over the goal";
    EXPECT_EQ(out, encode(detailed, "JPG", 30));
}

TEST(ImageCompression, TheLoopStopsAtTheFirstQualityUnderTheGoal) {
    const QImage image = mildNoise(400, 400);
    ImageService::Trace trace;
    const QByteArray out = ImageService::compressImage(encode(image, "PNG"), &trace);
    ASSERT_GE(trace.qualities.size(), 2) << "the fixture must need more than one encoding";
    // Twelve entries would mean the loop ran down to 30, where it ends whether or not the goal was
    // met.
    ASSERT_LT(trace.qualities.size(), 12) << "the fixture must get under the goal";
    for (qsizetype i = 0; i + 1 < trace.qualities.size(); ++i) {
        EXPECT_EQ(trace.qualities.at(i) - trace.qualities.at(i + 1), 5);
        // Each quality before the last must have been too large; otherwise the loop went on longer
        // than needed.
        EXPECT_GT(encode(image, "JPG", trace.qualities.at(i)).size(), ImageService::targetBytes);
    }
    EXPECT_LE(out.size(), ImageService::targetBytes);
    EXPECT_EQ(out, encode(image, "JPG", trace.qualities.last()));
}

TEST(ImageCompression, TransparentPartsTurnWhiteNotBlack) {
    QImage logo(100, 100, QImage::Format_ARGB32);
    // Transparent pixels have zero colour values and JPEG has no alpha, so merely dropping the
    // alpha would turn them black.
    logo.fill(Qt::transparent);
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(ImageService::compressImage(encode(logo, "PNG")), "JPG"));
    // A little below 255 is allowed because JPEG is lossy.
    EXPECT_GT(qGray(decoded.pixel(50, 50)), 240);
}

class ImagePicking : public ::testing::Test {
protected:
    void SetUp() override {
        auto scripted = std::make_unique<platform::ScriptedFileDialogs>();
        // Ownership moves into the platform layer on the next line, so a plain pointer is kept for
        // queueing answers and reading requests.
        dialogs = scripted.get();
        previous = platform::replaceFileDialogs(std::move(scripted));
    }
    // Puts the earlier dialogs back so that later tests do not meet the scripted ones. The dialogs
    // pointer must not be used after this.
    void TearDown() override { platform::replaceFileDialogs(std::move(previous)); }

    platform::ScriptedFileDialogs *dialogs = nullptr;
    std::unique_ptr<platform::FileDialogs> previous;
};

TEST_F(ImagePicking, CancellingThePickerGivesNothing) {
    // No answer has been queued, which the scripted dialogs treat as a cancel.
    const std::optional<QByteArray> picked = test::await(ImageService::pickAndCompressImage());
    EXPECT_FALSE(picked.has_value());
    ASSERT_EQ(dialogs->openRequests.size(), 1);
    const platform::OpenFileRequest &request = dialogs->openRequests.first();
    EXPECT_FALSE(request.multiple);
    ASSERT_FALSE(request.nameFilters.isEmpty());
    EXPECT_TRUE(request.nameFilters.first().contains(QStringLiteral("*.png")));
    EXPECT_TRUE(request.nameFilters.first().contains(QStringLiteral("*.jpg")));
}

TEST_F(ImagePicking, APickedPhotoComesBackCompressed) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(gradient(4000, 3000).save(path, "PNG"));
    // The answer has to be queued before the call that opens the picker. It is a list of paths,
    // here with one entry.
    dialogs->openAnswers.enqueue({path});

    const std::optional<QByteArray> picked = test::await(ImageService::pickAndCompressImage());
    ASSERT_TRUE(picked.has_value());
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(*picked, "JPG"));
    EXPECT_EQ(decoded.size(), QSize(400, 300));
}

TEST_F(ImagePicking, AFileThatVanishedGivesNothing) {
    // The pick itself succeeds but the file cannot be read; the result is empty, as after a
    // cancel, and no exception is raised.
    dialogs->openAnswers.enqueue({QStringLiteral("/nonexistent/photo.jpg")});
    EXPECT_FALSE(test::await(ImageService::pickAndCompressImage()).has_value());
}
