// Draws the pictures of the resource bundle "shared_app_elements" into the folder given as the
// only argument: the generic dialog's icons, the remote pointer's pictures and the small button
// pictures; and beside them the indicators that the check-box and radio-button styles name.
// Shapes only, no text, so that the drawing needs no fonts and no Qt application.

#include "app_elements/CursorPictures.h"

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QString>
#include <QTransform>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace {

using Drawing = std::function<void(QPainter&)>;

const QColor cInk(20, 20, 20);
const QColor cPaper(255, 255, 255);

QPainterPath polygonPath(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QVector<QPointF>(points)));
    path.closeSubpath();
    return path;
}

QPainterPath linesPath(std::initializer_list<QLineF> lines)
{
    QPainterPath path;
    for (const QLineF& line : lines) {
        path.moveTo(line.p1());
        path.lineTo(line.p2());
    }
    return path;
}

// Pointer pictures are white shapes with a dark outline, readable on light and dark screens.
void outlinedShape(QPainter& painter, const QPainterPath& path)
{
    painter.setPen(QPen(cInk, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(cPaper);
    painter.drawPath(path);
}

// A line-like pointer (beam, cross hair): a wide dark stroke under a narrow white one.
void outlinedStroke(QPainter& painter, const QPainterPath& path)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(cInk, 3.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawPath(path);
    painter.setPen(QPen(cPaper, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawPath(path);
}

// The arrow pointer with its tip on (x, y).
QPainterPath arrowAt(qreal x, qreal y)
{
    return QTransform::fromTranslate(x, y)
        .map(polygonPath({{0, 0}, {0, 17}, {4, 13}, {7, 19}, {10, 18}, {7, 12}, {12, 12}}));
}

// A double-headed arrow through `centre`, `half` pixels to each tip, turned by `degrees`.
QPainterPath doubleArrow(QPointF centre, qreal half, qreal degrees)
{
    const QPainterPath along = polygonPath({{-half, 0},
                                            {-half + 5, -5},
                                            {-half + 5, -2},
                                            {half - 5, -2},
                                            {half - 5, -5},
                                            {half, 0},
                                            {half - 5, 5},
                                            {half - 5, 2},
                                            {-half + 5, 2},
                                            {-half + 5, 5}});
    QTransform turn;
    turn.translate(centre.x(), centre.y());
    turn.rotate(degrees);
    return turn.map(along);
}

QPainterPath hourglassAt(qreal left, qreal top, qreal scale)
{
    return QTransform(scale, 0, 0, scale, left, top)
        .map(polygonPath({{0, 0}, {14, 0}, {14, 2}, {8, 8}, {8, 10}, {14, 16}, {14, 18}, {0, 18}, {0, 16}, {6, 10},
                          {6, 8}, {0, 2}}));
}

QPainterPath questionHook(QPointF centre, qreal radius)
{
    QPainterPath hook;
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    hook.arcMoveTo(circle, 160);
    hook.arcTo(circle, 160, -250);
    hook.lineTo(centre.x(), centre.y() + radius * 1.6);
    return hook;
}

void drawQuestionMark(QPainter& painter, QPointF centre, qreal radius, qreal width, const QColor& colour)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(questionHook(centre, radius));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(centre.x(), centre.y() + radius * 2.6), width * 0.6, width * 0.6);
}

std::map<std::string, Drawing> cursorDrawings()
{
    std::map<std::string, Drawing> drawings;
    drawings["QX_ARROW"] = [](QPainter& p) { outlinedShape(p, arrowAt(2, 5)); };
    drawings["QX_IBEAM"] = [](QPainter& p) {
        outlinedStroke(p, linesPath({{9, 4, 15, 4}, {12, 4, 12, 22}, {9, 22, 15, 22}}));
    };
    drawings["QX_WAIT"] = [](QPainter& p) { outlinedShape(p, hourglassAt(4, 2, 1.0)); };
    drawings["QX_CROSS"] = [](QPainter& p) { outlinedStroke(p, linesPath({{12, 1, 12, 21}, {2, 11, 22, 11}})); };
    drawings["QX_UPARROW"] = [](QPainter& p) {
        outlinedShape(p, polygonPath({{11, 2}, {17, 8}, {13, 8}, {13, 22}, {9, 22}, {9, 8}, {5, 8}}));
    };
    drawings["QX_SIZEALL"] = [](QPainter& p) {
        outlinedShape(p, doubleArrow({12, 12}, 11, 0).united(doubleArrow({12, 12}, 11, 90)));
    };
    drawings["QX_APPSTARTING"] = [](QPainter& p) {
        outlinedShape(p, arrowAt(2, 5));
        outlinedShape(p, hourglassAt(16, 16, 0.6));
    };
    drawings["QX_SIZENWSE"] = [](QPainter& p) { outlinedShape(p, doubleArrow({12, 11}, 10, 45)); };
    drawings["QX_SIZENESW"] = [](QPainter& p) { outlinedShape(p, doubleArrow({11, 11}, 10, -45)); };
    drawings["QX_SIZEWE"] = [](QPainter& p) { outlinedShape(p, doubleArrow({12, 11}, 11, 0)); };
    drawings["QX_SIZENS"] = [](QPainter& p) { outlinedShape(p, doubleArrow({12, 11}, 10, 90)); };
    drawings["QX_SIZE"] = [](QPainter& p) {
        p.setPen(QPen(cInk, 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(4, 4, 18, 18));
        outlinedShape(p, doubleArrow({12, 12}, 8 * std::sqrt(2.0), 45));
    };
    drawings["QX_ICON"] = [](QPainter& p) {
        outlinedShape(p, polygonPath({{3, 3}, {19, 3}, {19, 19}, {3, 19}}));
        p.setPen(Qt::NoPen);
        p.setBrush(cInk);
        p.drawRect(QRectF(7, 7, 8, 8));
    };
    drawings["QX_HAND"] = [](QPainter& p) {
        QPainterPath finger;
        finger.addRoundedRect(QRectF(7, 2, 4, 14), 2, 2);
        QPainterPath palm;
        palm.addRoundedRect(QRectF(5, 11, 14, 14), 4, 4);
        outlinedShape(p, finger.united(palm));
        p.setPen(QPen(cInk, 1.0));
        p.drawLine(QLineF(14, 12, 14, 16));
        p.drawLine(QLineF(17, 12, 17, 16));
    };
    drawings["QX_HELP"] = [](QPainter& p) {
        outlinedShape(p, arrowAt(2, 5));
        drawQuestionMark(p, {20, 9}, 3.5, 3.5, cInk);
    };
    return drawings;
}

void drawCircleIcon(QPainter& p, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(32, 32), 29, 29);
}

std::map<std::string, Drawing> dialogDrawings()
{
    std::map<std::string, Drawing> drawings;
    drawings["label_error"] = [](QPainter& p) {
        drawCircleIcon(p, QColor(211, 47, 47));
        p.setPen(QPen(cPaper, 7, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QLineF(21, 21, 43, 43));
        p.drawLine(QLineF(43, 21, 21, 43));
    };
    drawings["label_warning"] = [](QPainter& p) {
        p.setPen(QPen(QColor(245, 184, 0), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(245, 184, 0));
        p.drawPath(polygonPath({{32, 6}, {59, 55}, {5, 55}}));
        p.setPen(QPen(cInk, 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QLineF(32, 22, 32, 38));
        p.setPen(Qt::NoPen);
        p.setBrush(cInk);
        p.drawEllipse(QPointF(32, 47), 3.5, 3.5);
    };
    drawings["label_question"] = [](QPainter& p) {
        drawCircleIcon(p, QColor(30, 111, 217));
        drawQuestionMark(p, {32, 24}, 9, 6, cPaper);
    };
    drawings["label_security"] = [](QPainter& p) {
        QPainterPath shield;
        shield.moveTo(32, 4);
        shield.cubicTo(42, 10, 50, 11, 57, 11);
        shield.cubicTo(57, 36, 48, 52, 32, 60);
        shield.cubicTo(16, 52, 7, 36, 7, 11);
        shield.cubicTo(14, 11, 22, 10, 32, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(46, 125, 50));
        p.drawPath(shield);
        p.setBrush(cPaper);
        p.drawEllipse(QPointF(32, 26), 7, 7);
        p.drawPath(polygonPath({{29, 29}, {35, 29}, {38, 46}, {26, 46}}));
    };
    drawings["label_info"] = [](QPainter& p) {
        drawCircleIcon(p, QColor(30, 111, 217));
        p.setPen(Qt::NoPen);
        p.setBrush(cPaper);
        p.drawEllipse(QPointF(32, 17), 4.5, 4.5);
        p.drawRoundedRect(QRectF(28, 26, 8, 23), 2, 2);
    };
    return drawings;
}

void drawTriangleButton(QPainter& p, bool up, const QColor& arrow)
{
    p.setPen(QPen(QColor(160, 160, 160), 1.0));
    p.setBrush(QColor(240, 240, 240));
    p.drawRoundedRect(QRectF(1, 1, 20, 20), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(arrow);
    p.drawPath(up ? polygonPath({{11, 6}, {17, 14}, {5, 14}}) : polygonPath({{5, 8}, {17, 8}, {11, 16}}));
}

void drawCloseCross(QPainter& p, const QColor& background, const QColor& cross)
{
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawEllipse(QPointF(8, 8), 7.5, 7.5);
    p.setPen(QPen(cross, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QLineF(5, 5, 11, 11));
    p.drawLine(QLineF(11, 5, 5, 11));
}

struct SmallPicture {
    int width;
    int height;
    Drawing draw;
};

std::map<std::string, SmallPicture> smallDrawings()
{
    const QColor dark(70, 70, 70), pale(190, 190, 190);
    std::map<std::string, SmallPicture> drawings;
    drawings["icon.showing.mouse"] = {18, 30, [](QPainter& p) {
                                          outlinedShape(p, [] {
                                              QPainterPath body;
                                              body.addRoundedRect(QRectF(1.5, 5.5, 15, 24), 7, 7);
                                              return body;
                                          }());
                                          p.drawLine(QLineF(9, 6, 9, 14));
                                          p.drawLine(QLineF(2, 14, 16, 14));
                                          p.drawLine(QLineF(9, 0, 9, 5));
                                      }};
    drawings["close_small_up"] = {16, 16, [=](QPainter& p) { drawCloseCross(p, Qt::transparent, dark); }};
    drawings["close_small_down"] = {16, 16, [=](QPainter& p) { drawCloseCross(p, dark, cPaper); }};
    drawings["tlx_up"] = {22, 22, [=](QPainter& p) { drawTriangleButton(p, true, dark); }};
    drawings["tlx_down"] = {22, 22, [=](QPainter& p) { drawTriangleButton(p, false, dark); }};
    drawings["tlx_down_disabled"] = {22, 22, [=](QPainter& p) { drawTriangleButton(p, false, pale); }};
    drawings["tlx_disabled"] = {22, 22, [=](QPainter& p) { drawTriangleButton(p, true, pale); }};
    return drawings;
}

// The check mark of a check box, drawn into the 16 x 16 inside of its 18 x 18 framed indicator.
void drawCheckMark(QPainter& p, const QColor& colour)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath mark;
    mark.moveTo(3, 8.5);
    mark.lineTo(6.5, 12);
    mark.lineTo(13, 4);
    p.drawPath(mark);
}

// A radio button's indicator is a ring drawn as the border image and, when checked, a dot
// over it; both fill its 18 x 18.
void drawRing(QPainter& p, const QColor& colour)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, 1.0));
    p.drawEllipse(QPointF(9, 9), 8.5, 8.5);
}

void drawDot(QPainter& p, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(9, 9), 4.5, 4.5);
}

// The pictures the check-box and radio-button styles name: dark when checked, the accent orange
// while hovered or pressed, pale when disabled.
std::map<std::string, SmallPicture> styleDrawings()
{
    const QColor dark(57, 58, 66), accent(240, 170, 0), pale(170, 170, 170), ring(199, 196, 196);
    std::map<std::string, SmallPicture> drawings;
    drawings["haken_up"] = {16, 16, [=](QPainter& p) { drawCheckMark(p, dark); }};
    drawings["haken_down"] = {16, 16, [=](QPainter& p) { drawCheckMark(p, accent); }};
    drawings["haken_disabled"] = {16, 16, [=](QPainter& p) { drawCheckMark(p, pale); }};
    drawings["circle_outline_down"] = {18, 18, [=](QPainter& p) { drawRing(p, ring); }};
    drawings["circle_outline_disabled"] = {18, 18, [=](QPainter& p) {
                                               drawRing(p, QColor(ring.red(), ring.green(), ring.blue(), 40));
                                           }};
    drawings["circle_up"] = {18, 18, [=](QPainter& p) { drawDot(p, dark); }};
    drawings["circle_down"] = {18, 18, [=](QPainter& p) { drawDot(p, accent); }};
    drawings["circle_disabled"] = {18, 18, [=](QPainter& p) { drawDot(p, pale); }};
    return drawings;
}

// Pixel-centred coordinates: a vertex at (x, y) lies on the middle of pixel (x, y).
bool drawPicture(const std::string& path, int width, int height, const Drawing& draw, bool pixelCentred)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        if (pixelCentred)
            painter.translate(0.5, 0.5);
        draw(painter);
    }
    if (image.save(QString::fromStdString(path), "PNG"))
        return true;
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    bool written = true;
    const std::map<std::string, Drawing> cursors = cursorDrawings();
    for (const app_elements::CursorPicture& cursor : app_elements::cCursorPictures) {
        const auto drawing = cursors.find(cursor.shape);
        if (drawing == cursors.end()) {
            std::fprintf(stderr, "no drawing for the pointer shape %s\n", cursor.shape);
            return 1;
        }
        written &= drawPicture(folder + cursor.shape + ".png", 32, 32, drawing->second, true);
    }
    for (const auto& [name, draw] : dialogDrawings())
        written &= drawPicture(folder + name + ".png", 64, 64, draw, false);
    for (const auto& [name, picture] : smallDrawings())
        written &= drawPicture(folder + name + ".png", picture.width, picture.height, picture.draw, false);
    for (const auto& [name, picture] : styleDrawings())
        written &= drawPicture(folder + name + ".png", picture.width, picture.height, picture.draw, false);
    return written ? 0 : 1;
}
