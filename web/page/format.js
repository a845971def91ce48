// How the page writes a run's figures: the runs table's columns with their
// units and decimals, the verdict badge, and the few texts the table, the
// legends and the heat map share.
'use strict';

const PWM_FULL_SCALE = 32767;

// Decimals that mean something: angles to the hundredth of a degree (an
// encoder count is 0.088°), times to a tenth of a millisecond (the metrics
// interpolate between 8 ms frames), the steady-state error to a thousandth.
// `more`: behind the "more columns" toggle. `lowerIsBetter`: a heat map may
// colour by it, its smallest value the best cell.
const RUN_COLUMNS = [
  { key: 'name', head: 'run', text: true },
  { key: 'joint', head: 'joint', text: true },
  { key: 'gains', head: 'P/I/D', text: true, value: (r) => gainsText(r) },
  { key: 'target_deg', head: 'target °', digits: 2 },
  { key: 'step_deg', head: 'step °', digits: 2, value: (r) => stepOf(r) },
  { key: 'rise_ms', head: 'rise ms', digits: 1, lowerIsBetter: true },
  { key: 'overshoot_pct', head: 'overshoot %', digits: 1, lowerIsBetter: true },
  { key: 'settling_ms', head: 'settling ms', digits: 1, lowerIsBetter: true },
  { key: 'sse_deg', head: 'steady-state error °', digits: 3, lowerIsBetter: true, magnitude: true },
  { key: 'verdict', head: 'verdict', badge: true },
  { key: 'shifts', head: 'shifts', text: true, more: true, value: (r) => shiftsText(r) },
  { key: 'requested_deg', head: 'requested °', digits: 2, more: true },
  { key: 'start_deg', head: 'start °', digits: 2, more: true },
  { key: 'final_deg', head: 'final °', digits: 2, more: true },
  { key: 'iae_ms', head: 'IAE ms', digits: 1, more: true, lowerIsBetter: true },
  { key: 'itae_ms_s', head: 'ITAE ms·s', digits: 2, more: true, lowerIsBetter: true },
  { key: 'peak_pwm_pct', head: 'peak PWM %', digits: 1, more: true, lowerIsBetter: true,
    value: (r) => pwmPercent(r.peak_pwm) },
  { key: 'saturated_pct', head: 'saturated %', digits: 1, more: true, lowerIsBetter: true },
  { key: 'hunt_pp_deg', head: 'hunt p-p °', digits: 2, more: true, lowerIsBetter: true },
  { key: 'duty_mean_pct', head: 'mean PWM %', digits: 1, more: true, lowerIsBetter: true },
  { key: 'duty_reversals_per_s', head: 'PWM reversals /s', digits: 1, more: true, lowerIsBetter: true },
  { key: 'robot', head: 'robot', text: true, more: true },
];

function isNumber(value) {
  return value !== null && value !== undefined && value !== '' && Number.isFinite(Number(value));
}

function columnValue(column, run) {
  return column.value ? column.value(run) : run[column.key];
}

function pwmPercent(pwm) {
  return isNumber(pwm) ? (100 * Number(pwm)) / PWM_FULL_SCALE : null;
}

function stepOf(run) {
  return isNumber(run.target_deg) && isNumber(run.start_deg)
    ? Number(run.target_deg) - Number(run.start_deg) : null;
}

function gainsText(run) {
  return isNumber(run.p) ? `${run.p}/${run.i}/${run.d}` : '';
}

function shiftsText(run) {
  return isNumber(run.p_shift) ? `${run.p_shift}/${run.i_shift}/${run.d_shift}` : '';
}

// A figure with its column's decimals; '–' where the run has none.
function formatFigure(value, digits) {
  return isNumber(value) ? Number(value).toFixed(digits) : '–';
}

function formatCell(column, run) {
  const value = columnValue(column, run);
  if (column.text) return value ?? '';
  return formatFigure(value, column.digits);
}

// What each flag means, for the badge's tooltip.
const FLAG_MEANINGS = {
  moving_at_start: 'the joint was moving before the step',
  step_before_recording: 'the reference had changed by the first frame',
  saturated: 'the PWM duty reached full scale',
  no_drive: 'the servo gave no PWM at all',
  clamped: 'the robot clamped the target to the joint\'s range',
};

function flagsOf(run) {
  if (Array.isArray(run.flags)) return run.flags;
  return String(run.flags ?? '').split(/\s+/).filter((f) => f !== '');
}

function verdictClass(verdict) {
  return 'verdict-' + String(verdict || 'unknown').replace(/[^a-z]+/g, '-');
}

// The verdict as a coloured badge, its flags in the tooltip; a saturated run
// carries a second badge, since a tuner reads that as a verdict of its own.
function verdictBadge(run) {
  const box = document.createElement('span');
  const badge = document.createElement('span');
  badge.className = 'badge ' + verdictClass(run.verdict);
  badge.textContent = run.verdict || '–';
  const flags = flagsOf(run);
  badge.title = flags.length
    ? flags.map((f) => `${f}: ${FLAG_MEANINGS[f] || f}`).join('\n')
    : 'no flags';
  box.appendChild(badge);
  if (flags.includes('saturated')) {
    const extra = document.createElement('span');
    extra.className = 'badge flag-saturated';
    extra.textContent = 'saturated';
    extra.title = badge.title;
    box.appendChild(extra);
  }
  box.dataset.verdict = run.verdict || '';
  box.dataset.flags = flags.join(' ');
  return box;
}

// A legend's name of a run: its gains and its key figures, one line.
function runLegend(run, summary) {
  const gains = summary && isNumber(summary.p)
    ? `P${summary.p} I${summary.i} D${summary.d}` : (run.run || '');
  const figures = [];
  const m = summary || run;
  if (isNumber(m.rise_ms)) figures.push(`rise ${formatFigure(m.rise_ms, 1)} ms`);
  if (isNumber(m.overshoot_pct)) figures.push(`OS ${formatFigure(m.overshoot_pct, 1)} %`);
  if (isNumber(m.settling_ms)) figures.push(`ts ${formatFigure(m.settling_ms, 1)} ms`);
  figures.push(m.verdict || run.verdict || '');
  return `${run.name}: ${gains} · ${figures.filter((f) => f).join(' · ')}`;
}
