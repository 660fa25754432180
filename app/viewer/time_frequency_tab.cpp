/*
 * Shows a run over time. Open reads one measure's per-window values, the windows' models and, if
 * present, the thresholds, renders them once into a TimeFrequencyPicture image, and replaces the
 * shown state only after all of it has been read. TimeFrequencyView scales that image into the
 * widget, draws a dotted line at the slider's window and maps screen points to image points, which
 * PanelAt, PointOf and DescribeAt use to find the pair, window and frequency. The slider drives
 * ShowWindow, which builds a one-window ResultSet and SpectraGrid for the side grid.
 */
#include "app/viewer/time_frequency_tab.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QSplitter>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "analysis/pipeline/window_analysis.h"
#include "analysis/results/connectivity_netcdf.h"
#include "analysis/results/window_models_netcdf.h"
#include "app/viewer/pair_dialog.h"
#include "app/viewer/spectra_grid_widget.h"

namespace arflow {

namespace {

// The size check keeps the unsigned start position of compare from wrapping below zero.
bool EndsWith(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Five significant digits, used in the hover text, the window label and the dialog's axes.
QString Number(double value) { return QString::number(value, 'g', 5); }

// One window of the run as the tables of a single model hold it, for the
// ordinary grid: pair-major, frequency index 1 at frequency zero.
ConnectivityTable WindowTable(const ConnectivityOverTime& over_time, int32_t t) {
  // Index = (from·NV + to)·NumLines + f: with NV 2 and 3 lines, to 1, from 0 and frequency 1 land
  // at (0·2+1)·3+1 = 4. Value takes its arguments as (t, f, to, from).
  ConnectivityTable table;
  table.NV = over_time.NV();
  table.NumLines = over_time.Freqs();
  table.values.resize(static_cast<std::size_t>(table.NV) * table.NV * table.NumLines);
  for (int32_t from = 0; from < table.NV; ++from)
    for (int32_t to = 0; to < table.NV; ++to)
      for (int32_t f = 0; f < table.NumLines; ++f)
        table.values[(static_cast<std::size_t>(from) * table.NV + to) * table.NumLines + f] =
            over_time.Value(t, f, to, from);
  return table;
}

}  // namespace

// Everything one Open read, replaced as a whole, so an Open that throws leaves the previous one on
// screen.
struct TimeFrequencyTab::Shown {
  std::string stem;  // the path without the measure's suffix
  Measure measure = Measure::kGPDC;
  ConnectivityOverTime values;
  // Empty when no threshold file lies beside the measure's file.
  std::optional<ConnectivityOverTime> thresholds;
  WindowModuli models;
  std::shared_ptr<const TimeFrequencyPicture> picture;
  QImage image;
  // The window the slider shows, and its grid, which holds on to it; shared
  // with the pairs shown large.
  std::shared_ptr<const ResultSet> window;
  std::unique_ptr<SpectraGrid> windowGrid;

  // The units follow whether the models file gave a sampling rate: seconds and Hz with one,
  // samples and cycles per sample without.
  QString TimeUnit() const { return models.sampling_rate_hz ? QStringLiteral("s") : QStringLiteral("samples"); }
  QString FrequencyUnit() const {
    return models.sampling_rate_hz ? QStringLiteral("Hz") : QStringLiteral("cycles/sample");
  }
  // k is 1-based, as in PanelIndex.
  QString SeriesName(int32_t k) const { return QString::fromStdString(values.node_names[k - 1]); }
};

// The picture scaled to the widget, its proportions kept.
class TimeFrequencyView : public QWidget {
 public:
  explicit TimeFrequencyView(TimeFrequencyTab* tab) : QWidget(tab), tab_(tab) {
    setMouseTracking(true);
    setMinimumSize(300, 300);
  }

  // The picture's place on the widget and its scale.
  QRectF Target() const {
    // With nothing shown, a 1×1 size keeps the divisions below finite.
    const QSize image = tab_->shown_ ? tab_->shown_->image.size() : QSize(1, 1);
    // The smaller ratio makes the whole image fit: a 600×400 image in a 300×300 widget gets
    // min(0.5, 0.75) = 0.5 and is drawn 300×200, with 50 px above and below.
    const double scale = std::min(width() / static_cast<double>(image.width()),
                                  height() / static_cast<double>(image.height()));
    const QSizeF size(image.width() * scale, image.height() * scale);
    return {QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size};
  }
  // ToImage and FromImage are inverses and read shown_ unchecked, so they need a picture shown.
  QPointF ToImage(QPoint point) const {
    const QRectF target = Target();
    const double scale = target.width() / tab_->shown_->image.width();
    return (QPointF(point) - target.topLeft()) / scale;
  }
  QPoint FromImage(QPointF point) const {
    const QRectF target = Target();
    const double scale = target.width() / tab_->shown_->image.width();
    return (target.topLeft() + point * scale).toPoint();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!tab_->shown_) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(Target(), tab_->shown_->image);
    // The window the slider shows, across the curve of the modulus.
    const TimeFrequencyTab::Shown& shown = *tab_->shown_;
    // The curve's place is in image coordinates, so the line is mapped to the screen through
    // FromImage.
    const QRect curve = PlacesOfTimeFrequency(shown.values.NV()).curve;
    const int32_t windows = shown.values.Times();
    // The slider's 0…windows−1 spans the curve's width: with 5 windows and the slider at 2, share
    // is 0.5, the middle. A single window also sits at the middle.
    const double share = windows > 1 ? static_cast<double>(tab_->slider_->value()) / (windows - 1) : 0.5;
    const double x = curve.left() + share * curve.width();
    painter.setPen(QPen(QColor(120, 120, 120), 1, Qt::DotLine));
    painter.drawLine(FromImage(QPointF(x, curve.top())), FromImage(QPointF(x, curve.bottom())));
  }
  // No fault may leave a handler into Qt's event loop: hovering then tells nothing.
  void mouseMoveEvent(QMouseEvent* event) override {
    try {
      const QString text = tab_->DescribeAt(event->position().toPoint());
      if (text.isEmpty()) {
        QToolTip::hideText();
      } else {
        QToolTip::showText(event->globalPosition().toPoint(), text, this);
      }
      emit tab_->hovered(text);
    } catch (const std::exception&) {
      // A stale tooltip would otherwise stay up after a fault.
      QToolTip::hideText();
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    try {
      if (const std::optional<PanelIndex> panel = tab_->PanelAt(event->position().toPoint()))
        emit tab_->panelClicked(*panel);
    } catch (const std::exception&) {
    }
  }
  void leaveEvent(QEvent*) override { emit tab_->hovered(QString()); }

 private:
  TimeFrequencyTab* tab_;
};

// The picture goes on the left and the label, slider and window grid on the right, at 3:2. The
// grid takes the side's spare height.
TimeFrequencyTab::TimeFrequencyTab(QWidget* parent) : QWidget(parent) {
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  view_ = new TimeFrequencyView(this);
  splitter->addWidget(view_);
  auto* side = new QWidget(splitter);
  auto* side_layout = new QVBoxLayout(side);
  windowLabel_ = new QLabel(side);
  slider_ = new QSlider(Qt::Horizontal, side);
  slider_->setToolTip(QStringLiteral("The window whose spectra the grid below shows."));
  windowGrid_ = new SpectraGridWidget(side);
  side_layout->addWidget(windowLabel_);
  side_layout->addWidget(slider_);
  side_layout->addWidget(windowGrid_, 1);
  splitter->addWidget(side);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter);
  // Moving the slider rebuilds the side grid for that window.
  connect(slider_, &QSlider::valueChanged, this, [this](int t) {
    // No fault may leave a handler into Qt's event loop: the label tells it.
    try {
      ShowWindow(t);
    } catch (const std::exception& e) {
      windowLabel_->setText(QFile::decodeName(e.what()));
    }
  });
  connect(windowGrid_, &SpectraGridWidget::hovered, this, &TimeFrequencyTab::hovered);
  // A pair of the window's grid large, as on a measure's tab.
  connect(windowGrid_, &SpectraGridWidget::panelClicked, this, [this](PanelIndex pair) {
    // Before any window has been built there is nothing to enlarge.
    if (!shown_ || !shown_->window) return;
    // The models' rate, or 0 without one, as ShowWindow gives the grid.
    const FrequencyAxis axis{shown_->models.sampling_rate_hz.value_or(0)};
    // No fault may leave a handler into Qt's event loop: then no pair shows.
    try {
      (new PairDialog(shown_->window, shown_->measure, pair, axis, this))->show();
    } catch (const std::exception&) {
    }
  });
}

TimeFrequencyTab::~TimeFrequencyTab() = default;

void TimeFrequencyTab::Open(const std::string& path) {
  // All reading goes into a new Shown first, so any throw below leaves shown_ and the screen as
  // they were.
  auto shown = std::make_unique<Shown>();
  // The measure follows the suffix; gPDC is the Shown default, so only iCoh sets it.
  if (EndsWith(path, kICohNetcdfSuffix)) {
    shown->measure = Measure::kICoh;
    shown->stem = path.substr(0, path.size() - kICohNetcdfSuffix.size());
  } else if (EndsWith(path, kGPDCNetcdfSuffix)) {
    shown->stem = path.substr(0, path.size() - kGPDCNetcdfSuffix.size());
  } else {
    throw std::runtime_error("\"" + path + "\" is neither a NAME" + std::string(kICohNetcdfSuffix) + " nor a NAME" +
                             std::string(kGPDCNetcdfSuffix) + " file of a run over time (arflow-cli --window)");
  }
  shown->values = ReadConnectivityNetcdf(path);
  const std::string models = shown->stem + std::string(kWindowModelsSuffix);
  if (!std::filesystem::exists(models))
    throw std::runtime_error("\"" + models + "\", the models of the windows of \"" + path +
                             "\", isn't there: open the files a run over time wrote together");
  shown->models = ReadWindowModuli(models);
  // Window counts of the models and values must agree; largest_modulus is indexed by window below.
  if (shown->models.times.size() != shown->values.times.size())
    throw std::runtime_error("\"" + models + "\" has " + std::to_string(shown->models.times.size()) +
                             " windows and \"" + path + "\" " + std::to_string(shown->values.times.size()) +
                             ": they aren't of one run");
  const std::string thresholds =
      shown->stem + std::string(shown->measure == Measure::kICoh ? kICohThresholdNetcdfSuffix
                                                                  : kGPDCThresholdNetcdfSuffix);
  if (std::filesystem::exists(thresholds)) {
    shown->thresholds = ReadConnectivityNetcdf(thresholds);
    // Only the total count of values is compared, not each dimension.
    if (shown->thresholds->values.size() != shown->values.values.size())
      throw std::runtime_error("\"" + thresholds + "\" isn't of the same shape as \"" + path + "\"");
  }

  const ConnectivityOverTime& values = shown->values;
  TimeFrequencyAxes axes;
  axes.title = std::string(MeasureName(shown->measure)) + " over time: " +
               std::filesystem::path(shown->stem).filename().string();
  axes.names = values.node_names;
  axes.windows = values.Times();
  axes.n_freqs = values.Freqs();
  axes.first_time = values.times.empty() ? 0 : values.times.front();
  axes.last_time = values.times.empty() ? 0 : values.times.back();
  // The top frequency is half the sampling rate: 250 Hz gives 125 Hz. Without a rate it is 0.5
  // cycles per sample.
  axes.top_frequency = shown->models.sampling_rate_hz ? *shown->models.sampling_rate_hz / 2 : 0.5;
  axes.time_unit = shown->TimeUnit().toStdString();
  axes.frequency_unit = shown->FrequencyUnit().toStdString();
  auto picture = std::make_shared<TimeFrequencyPicture>(axes);
  // Each window gets its values, its largest modulus and its thresholds, or nullptr without them.
  // The vector lives outside the call so the pointer stays valid during it.
  for (int32_t t = 0; t < values.Times(); ++t) {
    const std::vector<double> threshold =
        shown->thresholds ? shown->thresholds->Window(t) : std::vector<double>();
    picture->AddWindow(t, values.Window(t), shown->models.largest_modulus[static_cast<std::size_t>(t)],
                       shown->thresholds ? &threshold : nullptr);
  }
  // Rendered once here; painting only scales this image.
  shown->image = picture->Render();
  shown->picture = std::move(picture);

  // The grid keeps drawing the window shown before until the new one stands.
  std::unique_ptr<Shown> before = std::move(shown_);
  shown_ = std::move(shown);
  {
    // Blocked so setRange and setValue don't run ShowWindow midway. The explicit ShowWindow(0)
    // below also covers a slider already at 0, where no valueChanged would fire.
    const QSignalBlocker quiet(slider_);
    // max keeps the range valid with zero windows; ShowWindow then returns early.
    slider_->setRange(0, std::max(0, shown_->values.Times() - 1));
    slider_->setValue(0);
  }
  ShowWindow(0);
  view_->update();
}

void TimeFrequencyTab::ShowWindow(int32_t t) {
  // Nothing to show before Open or with zero windows.
  if (!shown_ || shown_->values.Times() == 0) return;
  Shown& shown = *shown_;
  // Only the shown measure's table and, with thresholds, its significance are filled; the window's
  // thresholds take the first of the four members.
  auto window = std::make_shared<ResultSet>();
  window->stem = shown.stem;
  (shown.measure == Measure::kICoh ? window->icoh : window->gpdc) = WindowTable(shown.values, t);
  if (shown.thresholds) {
    SignificanceTables significance{WindowTable(*shown.thresholds, t), std::nullopt, std::nullopt, std::nullopt};
    (shown.measure == Measure::kICoh ? window->icohSignificance : window->gpdcSignificance) = std::move(significance);
  }
  // The channels' names and the rate, as a record would give them.
  ModelRecord record;
  record.source.channels = shown.values.node_names;
  record.source.sampling_rate_hz = shown.models.sampling_rate_hz;
  window->record = std::move(record);
  // The widget gets the new grid before the assignment below destroys the old one, so it never
  // points at a freed grid.
  auto grid = std::make_unique<SpectraGrid>(*window, shown.measure);
  windowGrid_->SetGrid(grid.get());
  windowGrid_->SetAxis(FrequencyAxis{shown.models.sampling_rate_hz.value_or(0)});
  shown.windowGrid = std::move(grid);
  shown.window = std::move(window);
  // The label counts from 1: t = 0 of 5 windows reads "Window 1 of 5".
  windowLabel_->setText(QStringLiteral("Window %1 of %2, centred at %3 %4 (largest modulus %5)")
                            .arg(t + 1)
                            .arg(shown.values.Times())
                            .arg(Number(shown.values.times[static_cast<std::size_t>(t)]), shown.TimeUnit(),
                                 Number(shown.models.largest_modulus[static_cast<std::size_t>(t)])));
  view_->update();
}

QString TimeFrequencyTab::Title() const {
  return QString::fromLatin1(MeasureName(shown_ ? shown_->measure : Measure::kGPDC)) + QStringLiteral(" over time");
}

std::string TimeFrequencyTab::Stem() const { return shown_ ? shown_->stem : std::string(); }

QImage TimeFrequencyTab::Image() const { return shown_ ? shown_->image : QImage(); }

// The diagonal has no panel: 3 series give 3·2 = 6 panels, and nothing shown gives 0.
int32_t TimeFrequencyTab::PanelCount() const {
  const int32_t NV = shown_ ? shown_->values.NV() : 0;
  return NV * (NV - 1);
}

QWidget* TimeFrequencyTab::Picture() const { return view_; }

// Tests each off-diagonal panel's rectangle in image coordinates and returns 1-based row `to` and
// column `from`.
std::optional<PanelIndex> TimeFrequencyTab::PanelAt(QPoint point) const {
  if (!shown_) return std::nullopt;
  const int32_t NV = shown_->values.NV();
  const TimeFrequencyPlaces places = PlacesOfTimeFrequency(NV);
  const QPointF at = view_->ToImage(point);
  for (int32_t i = 0; i < NV; ++i)
    for (int32_t j = 0; j < NV; ++j)
      if (i != j && places.Panel(i, j).contains(at)) return PanelIndex{i + 1, j + 1};
  return std::nullopt;
}

// The +0.5 aims at the cell's centre, and frequency rises from the panel's bottom: with 4 windows,
// t = 1 gives x = left + 0.375·width. Needs a picture shown.
QPoint TimeFrequencyTab::PointOf(int32_t to, int32_t from, int32_t t, int32_t f) const {
  const QRectF panel = PlacesOfTimeFrequency(shown_->values.NV()).Panel(to - 1, from - 1);
  const double x = panel.left() + (t + 0.5) / shown_->values.Times() * panel.width();
  const double y = panel.bottom() - (f + 0.5) / shown_->values.Freqs() * panel.height();
  return view_->FromImage(QPointF(x, y));
}

QString TimeFrequencyTab::DescribeAt(QPoint point) const {
  const std::optional<PanelIndex> pair = PanelAt(point);
  if (!pair) return {};
  const Shown& shown = *shown_;
  const QRectF panel = PlacesOfTimeFrequency(shown.values.NV()).Panel(pair->to - 1, pair->from - 1);
  const QPointF at = view_->ToImage(point);
  const int32_t windows = shown.values.Times();
  const int32_t freqs = shown.values.Freqs();
  // The fraction of the panel picks the cell. The clamp sends the far edges, fraction 1, to the
  // last window or frequency instead of one past it.
  const auto t = std::clamp(static_cast<int32_t>((at.x() - panel.left()) / panel.width() * windows), 0, windows - 1);
  const auto f = std::clamp(static_cast<int32_t>((panel.bottom() - at.y()) / panel.height() * freqs), 0, freqs - 1);
  const double value = shown.values.Value(t, f, pair->to - 1, pair->from - 1);
  QString text = QStringLiteral("%1 from %2 to %3 · %4 %5 · %6 %7 · %8")
                     .arg(QString::fromLatin1(MeasureName(shown.measure)), shown.SeriesName(pair->from),
                          shown.SeriesName(pair->to), Number(shown.values.times[static_cast<std::size_t>(t)]),
                          shown.TimeUnit(), Number(shown.values.freqs[static_cast<std::size_t>(f)]),
                          shown.FrequencyUnit(), Number(value));
  if (shown.thresholds) {
    const double threshold = shown.thresholds->Value(t, f, pair->to - 1, pair->from - 1);
    // Non-finite thresholds are left out of the text.
    if (std::isfinite(threshold)) text += QStringLiteral(" · threshold ") + QString::number(threshold, 'g', 3);
  }
  return text;
}

QPainterPath TimeFrequencyTab::ModulusCurve() const {
  return shown_ ? shown_->picture->ModulusCurve() : QPainterPath();
}

namespace {

// One panel of the picture large, with its axes in words.
class TimeFrequencyPairDialog : public QDialog {
 public:
  // The dialog shares the picture, so it stays drawable after the tab opens another file.
  TimeFrequencyPairDialog(std::shared_ptr<const TimeFrequencyPicture> picture, PanelIndex pair, QString title,
                          QString axes, QWidget* parent)
      : QDialog(parent), picture_(std::move(picture)), pair_(pair), axes_(std::move(axes)) {
    setWindowTitle(title);
    // Qt deletes the dialog when it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(760, 520);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // 40 px on the left and bottom leave room for the axes text; 20 px on the top and right.
    const QRect place = rect().adjusted(40, 20, -20, -40);
    painter.drawImage(place, picture_->Panel(pair_.to - 1, pair_.from - 1));
    painter.drawRect(place);
    painter.drawText(QRect(place.left(), place.bottom() + 8, place.width(), 24), Qt::AlignCenter, axes_);
  }

 private:
  std::shared_ptr<const TimeFrequencyPicture> picture_;
  PanelIndex pair_;
  QString axes_;
};

}  // namespace

// Returns nullptr with nothing shown; otherwise a shown dialog under `parent`.
QWidget* ShowTimeFrequencyPair(const TimeFrequencyTab& tab, PanelIndex pair, QWidget* parent) {
  if (!tab.shown_) return nullptr;
  const TimeFrequencyTab::Shown& shown = *tab.shown_;
  const ConnectivityOverTime& values = shown.values;
  const QString title = QStringLiteral("%1 from %2 to %3 over time")
                            .arg(QString::fromLatin1(MeasureName(shown.measure)), shown.SeriesName(pair.from),
                                 shown.SeriesName(pair.to));
  const QString axes = QStringLiteral("time %1 to %2 %3 across; frequency 0 to %4 %5 up; colour 0 to 1")
                           .arg(Number(values.times.front()), Number(values.times.back()), shown.TimeUnit(),
                                Number(values.freqs.back()), shown.FrequencyUnit());
  auto* dialog = new TimeFrequencyPairDialog(shown.picture, pair, title, axes, parent);
  dialog->show();
  return dialog;
}

}  // namespace arflow
