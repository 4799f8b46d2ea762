/*
 * Fits companion and launcher pictures into the boxes the dialogs give, leaving loading to
 * Companion and Cannon and scaling thumbnails through fit_inside.
 */
#include "ui/dialog_pictures.h"

#include <algorithm>

#include "game/board_view.h"
#include "game/cannon.h"
#include "game/companion.h"

using namespace engine;

namespace {

void draw_fitted(Canvas& c, const Picture& pic, Rect box, float alpha) {
    if (!pic.valid()) return;
    c.draw_picture(pic, fit_inside(float(pic.width()), float(pic.height()), box), WHITE.faded(alpha));
}

}  // namespace

Rect fit_inside(float w, float h, Rect box) {
    if (w <= 0 || h <= 0) return {};
    // The smaller ratio keeps both sides inside: 200 x 100 in a 100 x 100 box scales by 0.5 to 100
    // x 50, set 25 down.
    const float s = std::min(box.w / w, box.h / h);
    return {box.x + (box.w - w * s) / 2, box.y + (box.h - h * s) / 2, w * s, h * s};
}

void DialogPictures::draw_pose(Canvas& c, std::string_view id, std::string_view pose, Rect box, float alpha) {
    Companion::draw_fit(c, id, pose, box, false, WHITE.faded(alpha));
}

void DialogPictures::draw_face(Canvas& c, std::string_view id, Rect box, float alpha) {
    draw_fitted(c, Companion::thumb(c, id), box, alpha);
}

void DialogPictures::draw_launcher(Canvas& c, int index, Rect box, float alpha) {
    if (index < 0 || index >= int(BoardView::SHOOTERS.size())) return;
    draw_fitted(c, Cannon::thumb(c, BoardView::SHOOTERS[size_t(index)].cannon), box, alpha);
}

void DialogPictures::warm(Canvas& c, std::string_view id) {
    Companion::warm(c, id);
    // The returned picture is dropped; the call is made so that the thumbnail is loaded already.
    Companion::thumb(c, id);
}
