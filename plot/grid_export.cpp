/*
 * Renders the spectra grid through PaintSpectraGrid into a QImage, or into a QSvgGenerator backed
 * by an in-memory buffer, and then hands the finished bytes to ResultFile. OffscreenGui supplies
 * the QGuiApplication that rendering requires, on the offscreen platform and with lesser Qt
 * messages muted. WriteGridPictures holds one OffscreenGui for the whole call while it saves the
 * PNGs.
 */
#include "plot/grid_export.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgGenerator>

#include <algorithm>
#include <stdexcept>

#include "plot/grid_painter.h"
#include "toolkit/result_file.h"

namespace arflow {

namespace {

// The painter ends with this function, which finishes the drawing on the device before the caller
// reads the image or the SVG buffer.
void Paint(QPaintDevice& device, const SpectraGrid& grid, const FrequencyAxis& axis, QSize size) {
  QPainter painter(&device);
  PaintSpectraGrid(painter, GridLayout(size, grid.NV(), grid.WidestSeriesName()), grid, axis);
}

// Through the result file writer, so that a picture is refused where a
// table would be, with the same messages.
void WriteFile(const QString& path, const QByteArray& bytes) {
  ResultFile file(QFile::encodeName(path).toStdString());
  file.Write(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  file.Close();
}

}  // namespace

QSize DefaultGridImageSize(int32_t nv) {
  // nv=3 gives 560, which is raised to 800; nv=10 gives 1400; nv=20 gives 2600, which is capped at
  // 2400.
  const int side = std::clamp(120 * nv + 200, 800, 2400);
  return {side, side};
}

QImage RenderSpectraGrid(const SpectraGrid& grid, const FrequencyAxis& axis, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  Paint(image, grid, axis, size);
  return image;
}

void SaveGridPng(const SpectraGrid& grid, const FrequencyAxis& axis, QSize size, const QString& path) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Encoding into memory first means a failed encode throws before the file is touched.
  if (!RenderSpectraGrid(grid, axis, size).save(&buffer, "PNG"))
    throw std::runtime_error("can't make the PNG picture for " + QFile::encodeName(path).toStdString());
  WriteFile(path, bytes);
}

void SaveGridSvg(const SpectraGrid& grid, const FrequencyAxis& axis, QSize size, const QString& path) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setSize(size);
  svg.setViewBox(QRect(QPoint(0, 0), size));
  svg.setTitle(grid.Title());
  svg.setDescription(QStringLiteral("Connectivity spectra drawn by arflow"));
  Paint(svg, grid, axis, size);
  WriteFile(path, bytes);
}

// The arrays hold the strings with their terminators inside the object, so argv stays valid for as
// long as the application it was given to.
struct OffscreenGui::Application {
  // QGuiApplication keeps references to argc and argv for its lifetime.
  int argc = 3;
  char name[11] = "arflow-cli";
  char option[10] = "-platform";
  char platform[10] = "offscreen";
  char* argv[4] = {name, option, platform, nullptr};
  QGuiApplication application{argc, argv};
};

namespace {

// A plain function pointer can't capture, so the handler to pass messages on to lives here.
QtMessageHandler passedOn = nullptr;

void OnlySevereMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) passedOn(type, context, message);
}

}  // namespace

OffscreenGui::OffscreenGui() {
  // With an application already present, nothing is installed and application_ stays null, so the
  // destructor changes nothing either.
  if (QGuiApplication::instance() != nullptr) return;
  previousHandler_ = qInstallMessageHandler(OnlySevereMessages);
  passedOn = previousHandler_;  // Qt hands back its default handler when none was installed
  application_ = new Application;
}

OffscreenGui::~OffscreenGui() {
  if (application_ == nullptr) return;
  delete application_;
  // The handler is restored only after the application is gone, so messages from its teardown are
  // filtered too.
  qInstallMessageHandler(previousHandler_);
}

void WriteGridPictures(const ResultSet& results, const std::string& icohPng, const std::string& gpdcPng) {
  const OffscreenGui gui;
  // In Hz when the model record states the rate.
  const FrequencyAxis axis{SpectraGrid(results, Measure::kICoh).RecordedSamplingRate()};
  const QSize size = DefaultGridImageSize(results.NV());
  if (results.icoh) SaveGridPng(SpectraGrid(results, Measure::kICoh), axis, size, QFile::decodeName(icohPng.c_str()));
  if (results.gpdc) SaveGridPng(SpectraGrid(results, Measure::kGPDC), axis, size, QFile::decodeName(gpdcPng.c_str()));
}

}  // namespace arflow
