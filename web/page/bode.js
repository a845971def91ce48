// The Bode plots of the storage folder's probe runs: gain and phase over log
// frequency, one colour a run, labelled by its gains, as `kineta plot` draws
// them. Relay runs have no response; the panel stays hidden without a run.
'use strict';

const BODE_COLOURS = ['#2b6cb0', '#c53030', '#2f855a', '#b7791f', '#6b46c1', '#0987a0'];

function bodeChart(canvasId, yTitle, showLegend) {
  return new Chart(document.getElementById(canvasId), {
    type: 'line',
    data: { datasets: [] },
    options: {
      animation: false, parsing: false, responsive: true, maintainAspectRatio: false,
      elements: { point: { radius: 2 }, line: { borderWidth: 1.5 } },
      scales: {
        x: { type: 'logarithmic', title: { display: true, text: 'frequency [Hz]' } },
        y: { title: { display: true, text: yTitle } },
      },
      plugins: { legend: { display: showLegend, labels: { boxWidth: 12 } } },
    },
  });
}

function bodeLabel(run) {
  const name = run.label || run.name;
  const bandwidth = run.bandwidth_hz === null ? 'bandwidth above the range'
    : `bandwidth ${run.bandwidth_hz.toPrecision(3)} Hz`;
  return `${name} (${run.joint || 'joint?'}, ${run.test}): ${bandwidth}`;
}

async function showBodePlots() {
  const panel = document.getElementById('bode-panel');
  if (!panel) return;
  let runs = [];
  try {
    const response = await fetch('/api/probes');
    if (response.ok) runs = await response.json();
  } catch (error) {
    return;
  }
  runs = runs.filter((run) => run.response.length > 0);
  panel.hidden = runs.length === 0;
  if (runs.length === 0) return;
  const gain = bodeChart('bode-gain', 'gain [dB]', true);
  const phase = bodeChart('bode-phase', 'phase [deg]', false);
  runs.forEach((run, n) => {
    const colour = BODE_COLOURS[n % BODE_COLOURS.length];
    const style = { borderColor: colour, backgroundColor: colour, label: bodeLabel(run) };
    gain.data.datasets.push({ ...style, data: run.response.map((p) => ({ x: p.freq_hz, y: p.gain_db })) });
    phase.data.datasets.push({ ...style, data: run.response.map((p) => ({ x: p.freq_hz, y: p.phase_deg })) });
  });
  // The axis spans the measured frequencies, not the decades around them.
  const all = runs.flatMap((run) => run.response.map((p) => p.freq_hz));
  for (const chart of [gain, phase]) {
    chart.options.scales.x.min = Math.min(...all) / 1.1;
    chart.options.scales.x.max = Math.max(...all) * 1.1;
    chart.update();
  }
}

document.addEventListener('DOMContentLoaded', showBodePlots);
