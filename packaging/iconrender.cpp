// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the scalable application icon as a square PNG of each size asked for:
//   ampora-iconrender <icon.svg> <output-dir> <size>...
// writes <output-dir>/<size>x<size>/ampora.png.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Offscreen: the build machine may have no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: ampora-iconrender <icon.svg> <output-dir> <size>...\n");
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "ampora-iconrender: %s is not a usable SVG\n", argv[1]);
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[2]));
    for (int i = 3; i < argc; ++i) {
        const int size = QByteArray(argv[i]).toInt();
        if (size <= 0)
            return 2;
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        const QString folder = QStringLiteral("%1x%1").arg(size);
        out.mkpath(folder);
        QImageWriter writer(out.filePath(folder + QStringLiteral("/ampora.png")), "png");
        if (!writer.write(image)) {
            std::fprintf(stderr, "ampora-iconrender: %s\n", qPrintable(writer.errorString()));
            return 1;
        }
    }
    return 0;
}
