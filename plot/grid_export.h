#pragma once

// The grid as an image or a drawing, for the viewer's export and for the
// command line, which draws without any display.

#include <QImage>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <string>

#include "plot/picture_names.h"
#include "plot/spectra_grid.h"

namespace arflow {

// Room enough for the headings and legible panels: 800 pixels square for a
// few series, growing with NV up to 2400.
QSize DefaultGridImageSize(int32_t nv);

// A QGuiApplication must exist (see OffscreenGui).
QImage RenderSpectraGrid(const SpectraGrid& grid, const FrequencyAxis& axis, QSize size);

// Write the grid as PNG or SVG; throw std::runtime_error naming the file when
// it can't be written.
void SaveGridPng(const SpectraGrid& grid, const FrequencyAxis& axis, QSize size, const QString& path);
void SaveGridSvg(const SpectraGrid& grid, const FrequencyAxis& axis, QSize size, const QString& path);

// Writes the iCoh and the gPDC grid of `results` (cycles per sample) as PNGs
// at the given paths, each only when its table was read. Makes an offscreen
// QGuiApplication for the time of the call when the process has none, so it
// needs no display. Throws std::runtime_error naming a file that can't be written.
void WriteGridPictures(const ResultSet& results, const std::string& icohPng, const std::string& gpdcPng);

// Keeps a QGuiApplication on the offscreen platform alive while it exists,
// unless the process already has one. Meanwhile Qt's debug messages and
// warnings (about the desktop session a drawing without display doesn't
// need) are dropped, so that they don't mix with the command line's reports;
// critical and fatal ones still go out.
class OffscreenGui {
 public:
  OffscreenGui();
  ~OffscreenGui();
  OffscreenGui(const OffscreenGui&) = delete;
  OffscreenGui& operator=(const OffscreenGui&) = delete;

 private:
  struct Application;
  Application* application_ = nullptr;
  QtMessageHandler previousHandler_ = nullptr;
};

}  // namespace arflow
