#pragma once

class QImage;

namespace paint {

// Blurs an image in place with an approximate Gaussian of the given standard
// deviation in pixels (three box passes each way). Expensive on large images:
// for layers that are blurred once and cached, never per frame.
void gaussianBlur(QImage& image, double sigma);

// The same blur as if the image were surrounded by transparent pixels, so
// that what lies at its edges fades out instead of smearing along them.
void gaussianBlurTransparentEdges(QImage& image, double sigma);

// How far, in pixels, the blur of the given sigma spreads a single pixel.
int gaussianBlurReach(double sigma);

} // namespace paint
