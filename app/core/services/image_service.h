// Profile pictures: lets the user pick an image and returns it as a small JPEG (longer side at
// most 400 pixels, brought under 32 KiB where a quality of 30 or more allows), ready to upload.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelmar {

class ImageService {
public:
    static constexpr int maxSide = 400;
    static constexpr int initialQuality = 85;
    static constexpr int qualityStep = 5;
    static constexpr int minQuality = 30;
    static constexpr qsizetype targetBytes = 32768;

    // What one compression did, for callers that want to know (and for tests).
    struct Trace {
        bool decoded = false;
        QSize size;           // the size that was encoded
        QList<int> qualities; // every JPEG quality tried, in order
    };

    // Opens the image picker (a file-open dialog for image files). None when the user cancels;
    // otherwise the chosen file's bytes through `compressImage`. A file that cannot be read
    // gives none as well.
    static QCoro::Task<std::optional<QByteArray>> pickAndCompressImage();

    // JPEG bytes of the image, or `bytes` unchanged when they do not decode as an image.
    // Touches no widget, so it may run on a worker thread.
    static QByteArray compressImage(const QByteArray &bytes, Trace *trace = nullptr);

    // The size an image of `size` is brought to (only shrunk, never enlarged).
    static QSize targetSize(QSize size);
};

} // namespace kelmar
