// Off-screen renders: the notebook window over a scratch folder, composed on a blurred backdrop, and
// single views.
#include "ui/selfcheck/Snapshot.h"

#include "core/rates/RatesService.h"
#include "ui/common/Controls.h"
#include "ui/common/Theme.h"
#include "ui/notebook/NotebookController.h"
#include "ui/notebook/NotebookTextView.h"
#include "ui/notebook/RootView.h"
#include "ui/shell/AppEnvironment.h"
#include "ui/shell/MainWindow.h"
#include "ui/storage/IntStore.h"
#include "ui/storage/NoteStore.h"
#include "ui/storage/PageLibrary.h"
#include "ui/storage/Preferences.h"

#include <QBuffer>
#include <QDir>
#include <QLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <vector>

namespace VexilUI::Snapshot {

namespace {

// Padding, in points, on each side of the window on the final canvas, so an 800×600 window yields
// an 896×696-point canvas.
constexpr qreal margin = 48;
constexpr qreal cornerRadius = 12;
constexpr qreal backdropBlur = 40; // standard deviation, in pixels
// render halves this and scales it by the device pixel ratio, so at a ratio of 2 the shadow's
// deviation is 30 pixels.
constexpr qreal shadowBlur = 30;   // a shadow's blur radius spreads about twice its deviation

// Lays the widget and its children out as if shown, without putting anything on a screen.
void layOutOffscreen(QWidget* widget) {
    // Must be set before show() below, or showing the widget would put it on screen.
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->ensurePolished();
    if (QLayout* layout = widget->layout()) layout->activate();
    // Showing the widget, still off screen, gives it and its children their shown state and
    // geometry before any render.
    if (!widget->isVisible()) widget->show();
}

// One pass of a box blur of the given radius along rows (step 4) or columns (step 4 * width), with the
// edge pixels repeated beyond the image.
void boxPass(const std::vector<quint8>& src, std::vector<quint8>& dst, int lines, int length, int lineStride,
             int pixelStride, int radius) {
    // The box width in pixels: radius 2 averages 5 pixels.
    const int window = 2 * radius + 1;
    for (int line = 0; line < lines; ++line) {
        const size_t base = size_t(line) * size_t(lineStride);
        // Clamping the index repeats the first and last pixel of the line for taps that fall
        // outside it.
        auto at = [&](int i, int c) {
            return int(src[base + size_t(std::clamp(i, 0, length - 1)) * size_t(pixelStride) + size_t(c)]);
        };
        // Each of the four bytes of a pixel is blurred on its own, alpha included; because the
        // data is premultiplied, plain averaging keeps colours right at transparent edges.
        for (int c = 0; c < 4; ++c) {
            // Seeds the window centred on pixel 0: with radius 2 the sum holds pixel 0 three times
            // plus pixels 1 and 2.
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += at(i, c);
            for (int i = 0; i < length; ++i) {
                // Adding half the window rounds to nearest: a sum of 12 over a window of 5 gives
                // (12 + 2) / 5 = 2.
                dst[base + size_t(i) * size_t(pixelStride) + size_t(c)] = quint8((sum + window / 2) / window);
                // Slides the window one pixel by adding the pixel entering on the right and
                // dropping the one leaving on the left, so each line costs O(length) whatever the
                // radius.
                sum += at(i + radius + 1, c) - at(i - radius, c);
            }
        }
    }
}

// A Gaussian blur of the given deviation, approximated by three box blurs; the image keeps its extent.
QImage gaussianBlur(const QImage& source, qreal sigma) {
    // RGBA8888 stores each pixel as four bytes in R, G, B, A order, which boxPass indexes
    // directly.
    QImage image = source.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    // With nothing to blur, the converted copy is returned as is.
    if (w <= 0 || h <= 0 || sigma <= 0) return image;

    // Box widths whose three passes match the deviation.
    const qreal ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    // For sigma 40: ideal = sqrt(6401) ≈ 80.006, floored to 80 and made odd as 79, so upper is 81.
    int lower = int(std::floor(ideal));
    // Box widths must be odd so that each box has a whole radius around its centre pixel.
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    // The count of passes using the lower width: for sigma 40 it is round(-480 / -320) =
    // round(1.5) = 2, so the radii are 39, 39, 40.
    const int lowerCount =
        int(std::round((12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4)));

    // Copies the image row by row into a buffer with a stride of exactly w * 4, the layout boxPass
    // assumes.
    std::vector<quint8> a(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        std::copy_n(image.constScanLine(y), size_t(w) * 4,
                    a.begin() + std::ptrdiff_t(size_t(y) * size_t(w) * 4));
    std::vector<quint8> b(a.size());
    for (int pass = 0; pass < 3; ++pass) {
        const int radius = ((pass < lowerCount ? lower : upper) - 1) / 2;
        // Horizontal pass from a into b: h lines of w pixels, 4 bytes apart.
        boxPass(a, b, h, w, w * 4, 4, radius);
        // Vertical pass from b back into a: w columns of h pixels, one row (w * 4 bytes) apart;
        // each round therefore ends with its result in a.
        boxPass(b, a, w, h, 4, w * 4, radius);
    }
    for (int y = 0; y < h; ++y)
        std::copy_n(a.begin() + std::ptrdiff_t(size_t(y) * size_t(w) * 4), size_t(w) * 4, image.scanLine(y));
    // Returns the format every other image in this file uses, so the result composes directly.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Encodes the image as PNG into memory, throwing a snapshot error if the buffer cannot be opened
// or the save fails.
QByteArray encodePNG(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        throw Error::snapshot(encodingFailed);
    return bytes;
}

// The drawer while the sheets list is not there: an empty panel.
Hooks::Sidebar plainSidebar() {
    auto* drawer = new QWidget;
    drawer->setObjectName(QStringLiteral("Drawer"));
    drawer->setAutoFillBackground(true);
    QPalette pal = drawer->palette();
    pal.setColor(QPalette::Window, Theme::rgb(0x17181B));
    drawer->setPalette(pal);
    // Only the view is set; the other two members stay null, so callers must check them before
    // use.
    return {drawer, nullptr, nullptr};
}

void installSamplePages(Window& made, const QString& scratch) {
    auto& library =
        *(made.library = std::make_unique<PageLibrary>(QDir(scratch).filePath(QStringLiteral("lib"))));
    static const std::pair<const char*, const char*> samples[] = {
        {"Groceries", "69DB7C"}, {"Japan trip", "4DABF7"}, {"Freelance hours", "FFA94D"}};
    for (const auto& [name, color] : samples) {
        const PageLibrary::Page page = library.create(PageLibrary::currentTime(), true);
        library.rename(page.id, QString::fromLatin1(name));
        library.setColor(page.id, QString::fromLatin1(color));
    }
    // New sheets go before the first one of their folder, so the last is the library's first sheet.
    const QString last = library.pages().constLast().id;
    library.rename(last, QStringLiteral("Weekend in Lisbon"));
    library.setColor(last, QStringLiteral("DFFF57"));
    library.select(last);

    const Hooks& hooks = Hooks::shared();
    // Uses the shared sidebar factory when one is set, otherwise the empty drawer.
    made.sidebar = hooks.makeSidebar ? hooks.makeSidebar(library, *made.controller) : plainSidebar();
    // A factory that yields no view also falls back, so installSidebar always receives a widget.
    if (!made.sidebar.view) made.sidebar = plainSidebar();
    made.controller->installSidebar(made.sidebar.view, 200);
    // Our title strip is part of the client area: the platform's title bar adds nothing here.
    const qreal titlebar = 0;
    // With a title bar height of 0, the header starts at max(28, 0) + 8 = 36 points.
    if (made.sidebar.setHeaderTop) made.sidebar.setHeaderTop(std::max<qreal>(28, titlebar) + 8);
}

} // namespace

Window::~Window() {
    // The window hands the root view back to the controller; the drawer's controller goes before the
    // notebook it points to, and the library last.
    window.reset();
    sidebar = {};
    controller.reset();
    // The sidebar was built from this library, so it is released only after everything that may
    // refer to it.
    library.reset();
}

std::unique_ptr<Window> makeWindow(const Options& options, const QString& scratch) {
    auto made = std::make_unique<Window>();
    const QDir dir(scratch);

    // The preferences hold only the two values written below, each passed with its range.
    auto prefs = std::make_shared<Preferences>(std::make_shared<MemoryIntStore>());
    prefs->write(QStringLiteral("fontSize"), options.fontSize, Preferences::fontRange);
    prefs->write(QStringLiteral("maxDecimals"), options.decimals, Preferences::decimalsRange);
    auto notes = std::make_shared<NoteStore>(dir.filePath(QStringLiteral("note.txt")));
    QDir().mkpath(scratch); // a failure only leaves the render without rates

    const QString ratesPath = dir.filePath(QStringLiteral("rates.json"));
    const double now = VexilCore::RatesService::systemNow();
    // The sample rates are stamped with the current time, so loadCache finds them current; if
    // encoding yields nothing or the write throws, the render simply proceeds without rates.
    if (const auto bytes = CacheFile{sampleRates(now), sampleCrypto(now)}.encode()) {
        try {
            writeFile(ratesPath, *bytes);
        } catch (const Error&) {
        }
    }
    auto rates = std::make_shared<VexilCore::RatesService>(ratesPath, std::make_shared<OfflineFetcher>());
    made->controller = std::make_shared<NotebookController>(prefs, notes, rates);
    NotebookController& controller = *made->controller;
    rates->loadCache(); // never refreshed, so nothing reaches the network

    made->window = MainWindow::make(controller, false);
    NotebookWindow& window = *made->window;
    window.setMinimumSize(1, 1); // the asked size holds, even below the usual minimum
    window.setFitsScreen(false); // and beyond the screen's
    // The requested size is in fractional points and is rounded to whole widget pixels.
    window.resize(QSize(qRound(options.size.width()), qRound(options.size.height())));
    layOutOffscreen(&window);

    controller.setReduceTransparency(options.reduceTransparency);
    if (options.pages) installSamplePages(*made, scratch);
    if (options.wordmarkColor) {
        QPalette pal = controller.wordmark()->palette();
        pal.setColor(QPalette::WindowText, *options.wordmarkColor);
        controller.wordmark()->setPalette(pal);
    }
    // The render draws its own backdrop behind the window.
    controller.effectView()->hide();

    NotebookTextView& text = *controller.textView();
    text.setSheetText(options.text);
    // Lays out the text once for the sample text, before recalc and before the caret is placed.
    text.layoutContainer();
    controller.recalc();
    // The caret is placed at the end, as an empty range whose location is the text's length in
    // UTF-16 units.
    if (options.caretAtEnd) text.setSelectedRange({int(options.text.size()), 0});
    if (RootView* root = controller.rootView()) {
        // Gives the root view the whole window and lays it out immediately, not on the next event
        // loop pass, since no event loop runs before the render.
        root->setGeometry(window.rect());
        root->layoutNow();
    }
    // Laid out again, now that the root view has its final geometry.
    text.layoutContainer();
    text.setHoveredLine(options.hoverLine);
    return made;
}

void drawBackdrop(QPainter& painter, const QRectF& r) {
    painter.save();
    // Across the rect at -35 degrees: down and to the right on screen.
    const qreal angle = qDegreesToRadians(35.0);
    const QPointF direction(std::cos(angle), std::sin(angle));
    // Half the rect's extent along the gradient direction, so the colours run from corner to
    // corner: for 800×600, (800·0.819 + 600·0.574) / 2 ≈ 500.
    const qreal half = (std::abs(r.width() * direction.x()) + std::abs(r.height() * direction.y())) / 2;
    QLinearGradient gradient(r.center() - direction * half, r.center() + direction * half);
    gradient.setColorAt(0.0, Theme::rgb(0x1E3A5F));
    gradient.setColorAt(0.5, Theme::rgb(0x5B3B6E));
    gradient.setColorAt(1.0, Theme::rgb(0xC0703A));
    painter.fillRect(r, gradient);

    struct Glow {
        quint32 rgb;
        // alpha is the glow's peak opacity; fx and fy place its centre as fractions of the width
        // and height; f gives its radius as a fraction of the width.
        qreal alpha, fx, fy, f;
    };
    static constexpr Glow glows[] = {
        {0x2FA3A0, 0.55, 0.2, 0.8, 0.45}, {0xF2C14E, 0.45, 0.85, 0.25, 0.4}, {0xE05A7A, 0.4, 0.6, 0.6, 0.35}};
    for (const Glow& glow : glows) {
        // Fractions measured from the bottom edge, as the backdrop was designed.
        const QPointF centre(glow.fx * r.width(), r.height() - glow.fy * r.height());
        const qreal radius = glow.f * r.width();
        if (radius <= 0) continue;
        QColor inner = Theme::rgb(glow.rgb);
        inner.setAlphaF(float(glow.alpha));
        QColor outer = inner;
        // Fading to the same colour at zero alpha, rather than to transparent black, avoids a dark
        // rim.
        outer.setAlphaF(0);
        QRadialGradient radial(centre, radius);
        radial.setColorAt(0, inner);
        radial.setColorAt(1, outer);
        painter.setPen(Qt::NoPen);
        painter.setBrush(radial);
        painter.drawEllipse(centre, radius, radius);
    }
    // Restores the caller's pen, brush and state, which the glows changed.
    painter.restore();
}

// The size is in device pixels; an empty or unallocatable size yields a null image, which the
// caller checks.
QImage blurredBackdrop(QSize size) {
    if (size.isEmpty()) return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        drawBackdrop(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    return gaussianBlur(image, backdropBlur);
}

void render(const Options& options, const QString& output, const QString& scratch) {
    const std::unique_ptr<Window> made = makeWindow(options, scratch);
    NotebookWindow& window = *made->window;
    layOutOffscreen(&window);
    if (RootView* root = made->controller->rootView()) root->layoutNow();

    const int w = window.width();
    const int h = window.height();
    const qreal k = window.devicePixelRatioF();
    QImage cached;
    // At a device pixel ratio of 2, an 800×600 window gives a 1600×1200 bitmap; a zero dimension
    // leaves it null, which throws.
    if (w > 0 && h > 0) cached = QImage(QSize(int(k * w), int(k * h)), QImage::Format_ARGB32_Premultiplied);
    if (cached.isNull()) throw Error::snapshot(noWindowBitmap);
    // With the ratio set, the window paints in points and stays sharp at high density.
    cached.setDevicePixelRatio(k);
    cached.fill(Qt::transparent);
    // Only what the views draw: the translucent tint lets the backdrop through, as on a desktop.
    window.render(&cached, QPoint(), QRegion(), QWidget::DrawChildren);

    const QSizeF canvasPoints(w + 2 * margin, h + 2 * margin);
    QImage canvas(QSize(int(k * canvasPoints.width()), int(k * canvasPoints.height())),
                  QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) throw Error::snapshot(noWindowBitmap);
    canvas.setDevicePixelRatio(k);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF all(QPointF(0, 0), canvasPoints);
        drawBackdrop(painter, all);

        const QRectF frame(margin, margin, w, h);
        QPainterPath shape;
        shape.addRoundedRect(frame, cornerRadius, cornerRadius);

        // Shadow: the window's shape, blurred, 10 points lower.
        QImage shadow(canvas.size(), QImage::Format_ARGB32_Premultiplied);
        if (!shadow.isNull()) {
            shadow.setDevicePixelRatio(k);
            shadow.fill(Qt::transparent);
            {
                QPainter shade(&shadow);
                shade.setRenderHint(QPainter::Antialiasing);
                // The rounded shape in black at alpha round(114.75) = 115.
                shade.fillPath(shape.translated(0, 10), QColor(0, 0, 0, qRound(0.45 * 255)));
            }
            // The deviation is in device pixels, hence the scaling by k: 15 pixels at k = 1.
            QImage blurred = gaussianBlur(shadow, k * shadowBlur / 2);
            // The ratio is set again on the blurred result so it is drawn at the canvas's scale.
            blurred.setDevicePixelRatio(k);
            painter.drawImage(QPointF(0, 0), blurred);
        }
        painter.fillPath(shape, QColor(0, 0, 0, qRound(0.01 * 255)));

        painter.save();
        // Clipping to the rounded shape cuts both the inner backdrop and the window bitmap at the
        // corners.
        painter.setClipPath(shape);
        if (!options.reduceTransparency) {
            // The backdrop is blurred at full canvas size and drawn over the whole canvas, so
            // inside the clip it lines up exactly with the sharp backdrop behind it.
            QImage backdrop = blurredBackdrop(canvas.size());
            if (!backdrop.isNull()) {
                backdrop.setDevicePixelRatio(k);
                painter.drawImage(all, backdrop);
            }
        }
        painter.drawImage(frame, cached);
        painter.restore();

        QColor outline(255, 255, 255);
        // A 1-point white outline at about 12% opacity, drawn last so it lies over the window's
        // edge.
        outline.setAlphaF(0.12f);
        painter.setPen(QPen(outline, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }

    // The window is closed only after the PNG is written; if encoding throws, the Window is still
    // released through its unique_ptr.
    writeFile(output, encodePNG(canvas));
    window.close();
}

void renderView(QWidget* view, const std::optional<QColor>& background, const QString& output) {
    layOutOffscreen(view);
    const qreal k = view->devicePixelRatioF();
    QImage bitmap;
    // A view with no area leaves the bitmap null, which throws.
    if (!view->size().isEmpty())
        bitmap = QImage(QSize(int(k * view->width()), int(k * view->height())),
                        QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull()) throw Error::snapshot(noViewBitmap);
    bitmap.setDevicePixelRatio(k);
    bitmap.fill(Qt::transparent);
    QWidget::RenderFlags flags = QWidget::DrawChildren;
    // With a given background, the bitmap is filled first and the view paints without its own
    // window background over it; the painter is scoped so it finishes before render draws into the
    // same image.
    if (background) {
        QPainter painter(&bitmap);
        painter.fillRect(QRectF(QPointF(0, 0), QSizeF(view->size())), *background);
    } else {
        // Without a given background, the view paints its own window background.
        flags |= QWidget::DrawWindowBackground;
    }
    view->render(&bitmap, QPoint(), QRegion(), flags);
    writeFile(output, encodePNG(bitmap));
}

} // namespace VexilUI::Snapshot
