#pragma once

class QImage;

namespace paint {

// Blurs an image in place with an approximate Gaussian of the given standard
// deviation in pixels (three box passes each way). Expensive on large images:
// for layers that are blurred once and cached, never per frame.
void gaussianBlur(QImage& image, double sigma);

} // namespace paint
