// Writes Telvarin's icon for the hicolor theme: the 16 and 32 pixel images exactly as the
// program's icon 128 draws them (res/Icon.cpp), and the same design - a navy disc, the aqua
// wave of a modem line, the yellow spark of a dial tone - drawn as shapes for the larger
// sizes and for the scalable SVG, so that nothing is an enlarged pixel.
// Usage: telvarin_icon OUTPUT_DIR   (writes OUTPUT_DIR/SIZExSIZE/apps/telvarin.png and
//                                    OUTPUT_DIR/scalable/apps/telvarin.svg)
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "res/Icon.h"

namespace {

// The design on the 32-unit grid of the large pixel image (a pixel's column c spans c..c+1).
constexpr double kGrid = 32;
constexpr double kCentre = 16;
constexpr double kDiscRadius = 14.5;  // the black rim runs from 14 to 15
constexpr double kRimWidth = 1;
constexpr double kWaveRadius = 14;  // the wave runs to the rim's inner edge
constexpr double kWaveWidth = 1.9;
// One period of the line's wave: the crest under the spark, a trough either side.
constexpr double kWaveMid = 16.3, kWaveAmplitude = 5.2, kWaveCrest = 15.6, kWavePeriod = 20.6;
// The spark: a diamond whose sides bow in a little.
constexpr double kSparkX = 22.5, kSparkY = 8.5, kSparkRadius = 5, kSparkWaist = 0.35;

const char* const kNavy = "#000080";
const char* const kYellow = "#ffff00";
const char* const kAqua = "#00ffff";
const char* const kBlack = "#000000";

std::vector<QPointF> WavePoints() {
    std::vector<QPointF> points;
    const double half = kWaveRadius;
    for (int i = 0; i <= 96; ++i) {
        const double x = kCentre - half + 2 * half * i / 96.0;
        const double y = kWaveMid - kWaveAmplitude * std::cos(2 * M_PI * (x - kWaveCrest) / kWavePeriod);
        points.emplace_back(x, y);
    }
    return points;
}

QPainterPath SparkPath() {
    QPainterPath path;
    const double r = kSparkRadius, w = kSparkRadius * kSparkWaist;
    path.moveTo(kSparkX, kSparkY - r);
    path.quadTo(kSparkX + w, kSparkY - w, kSparkX + r, kSparkY);
    path.quadTo(kSparkX + w, kSparkY + w, kSparkX, kSparkY + r);
    path.quadTo(kSparkX - w, kSparkY + w, kSparkX - r, kSparkY);
    path.quadTo(kSparkX - w, kSparkY - w, kSparkX, kSparkY - r);
    path.closeSubpath();
    return path;
}

QImage Drawn(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / kGrid, size / kGrid);
    painter.setPen(QPen(QColor(kBlack), kRimWidth));
    painter.setBrush(QColor(kNavy));
    painter.drawEllipse(QPointF(kCentre, kCentre), kDiscRadius, kDiscRadius);
    QPainterPath inside;
    inside.addEllipse(QPointF(kCentre, kCentre), kWaveRadius, kWaveRadius);
    painter.setClipPath(inside);
    const auto wave = WavePoints();
    painter.setPen(QPen(QColor(kAqua), kWaveWidth, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(wave.data(), static_cast<int>(wave.size()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(kYellow));
    painter.drawPath(SparkPath());
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

std::string Svg() {
    std::ostringstream svg;
    svg.precision(4);
    // The document's text in one style, escaped quotes and all.
    // NOLINTBEGIN(modernize-raw-string-literal)
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 32 32\">\n"
        << "  <defs><clipPath id=\"inside\"><circle cx=\"" << kCentre << "\" cy=\"" << kCentre << "\" r=\""
        << kWaveRadius << "\"/></clipPath></defs>\n"
        << "  <circle cx=\"" << kCentre << "\" cy=\"" << kCentre << "\" r=\"" << kDiscRadius << "\" fill=\"" << kNavy
        << "\" stroke=\"" << kBlack << "\" stroke-width=\"" << kRimWidth << "\"/>\n"
        << "  <polyline clip-path=\"url(#inside)\" fill=\"none\" stroke=\"" << kAqua << "\" stroke-width=\""
        << kWaveWidth << "\" stroke-linejoin=\"round\" points=\"";
    // NOLINTEND(modernize-raw-string-literal)
    for (const QPointF& p : WavePoints()) svg << p.x() << ',' << p.y() << ' ';
    const double r = kSparkRadius, w = kSparkRadius * kSparkWaist;
    svg << "\"/>\n  <path fill=\"" << kYellow << "\" d=\"M" << kSparkX << ',' << kSparkY - r << " Q" << kSparkX + w
        << ',' << kSparkY - w << ' ' << kSparkX + r << ',' << kSparkY << " Q" << kSparkX + w << ',' << kSparkY + w
        << ' ' << kSparkX << ',' << kSparkY + r << " Q" << kSparkX - w << ',' << kSparkY + w << ' ' << kSparkX - r
        << ',' << kSparkY << " Q" << kSparkX - w << ',' << kSparkY - w << ' ' << kSparkX << ',' << kSparkY - r
        << " Z\"/>\n</svg>\n";
    return svg.str();
}

// The program's own pixel image: '.' is transparent, a hex digit a palette colour.
QImage FromRows(const win::IconImage& icon) {
    QImage image(icon.width, icon.height, QImage::Format_ARGB32);
    for (int y = 0; y < icon.height; ++y)
        for (int x = 0; x < icon.width; ++x) {
            const char c = icon.rows[y][x];
            if (c == '.') {
                image.setPixel(x, y, 0);
                continue;
            }
            const int index = c <= '9' ? c - '0' : c - 'A' + 10;
            image.setPixel(x, y, 0xFF000000u | icon.palette[index]);
        }
    return image;
}

bool Save(const QImage& image, const QString& directory, int size) {
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(directory).arg(size);
    return QDir().mkpath(folder) && image.width() == size && image.save(folder + "/telvarin.png", "PNG");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    bool ok = true;
    for (const win::IconImage& image : kIcons[0].images) ok = Save(FromRows(image), out, image.width) && ok;
    for (int size : {48, 256}) ok = Save(Drawn(size), out, size) && ok;
    const QString scalable = out + "/scalable/apps";
    ok = QDir().mkpath(scalable) && ok;
    std::ofstream(QString(scalable + "/telvarin.svg").toStdString()) << Svg();
    if (!ok) std::fprintf(stderr, "telvarin_icon: could not write the icons under %s\n", argv[1]);
    return ok ? 0 : 1;
}
