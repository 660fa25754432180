#pragma once

// The eigenvalues of a model's companion matrix in the complex plane, with
// the unit circle: the model is stable when every one lies inside it.

#include <QPainter>
#include <QRect>

#include "analysis/model/model_checks.h"

namespace arflow {

// Half the width of the square plot: the unit circle and every eigenvalue
// fit, with a margin.
double EigenvaluePlotRadius(const Stability& stability);

// The plot with its axes, the unit circle and a dot per eigenvalue, those on
// or outside the circle in red, with the background.
void PaintEigenvalueChart(QPainter& painter, const QRect& area, const Stability& stability);

}  // namespace arflow
