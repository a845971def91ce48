// The body's panel of the live view, for a session on --physics body or rig:
// the torque of the joint under test over the last 10 s, the torso's height
// and tilt, and a flag once the robot has fallen. It listens to the batches
// app.js receives ('kineta:live' events) and stays hidden for the joints physics.
'use strict';

const body = {
  seconds: 10,
  points: [],  // {t, torque} of the joint shown
  joint: -1,
  chart: null,
};

function bodyChart() {
  if (body.chart || typeof Chart === 'undefined') return body.chart;
  body.chart = new Chart(document.getElementById('body-torque'), {
    type: 'line',
    data: {
      datasets: [{ label: 'torque', data: [], borderColor: '#8e44ad', backgroundColor: '#8e44ad',
                   pointRadius: 0, borderWidth: 1.5 }],
    },
    options: {
      animation: false, parsing: false, normalized: true, responsive: true,
      maintainAspectRatio: false,
      scales: {
        x: { type: 'linear', title: { display: true, text: 't [s], 0 = now' } },
        y: { title: { display: true, text: 'torque [N·m]' } },
      },
      plugins: { legend: { labels: { boxWidth: 12 } } },
    },
  });
  return body.chart;
}

function showBody(batch) {
  const state = batch.state && batch.state.body;
  const panel = document.getElementById('body-panel');
  if (!state) return;
  panel.hidden = false;
  const test = batch.state.test;
  const joint = test ? test.joint : 5;
  if (joint !== body.joint) {
    body.joint = joint;
    body.points = [];
  }
  for (const frame of batch.frames) {
    if (frame.tq) body.points.push({ t: frame.t, torque: frame.tq[joint] });
  }
  const now = body.points.length ? body.points[body.points.length - 1].t : 0;
  body.points = body.points.filter((p) => p.t >= now - body.seconds);
  document.getElementById('body-joint').textContent = test ? test.name : 'RFLEG_J3';
  document.getElementById('torso').textContent =
    `torso ${state.height_mm.toFixed(1)} mm above the floor, tilted ${state.tilt_deg.toFixed(1)}°`;
  const fallen = document.getElementById('fallen');
  fallen.hidden = !state.fallen;
  fallen.textContent = `fallen: the torso tilted beyond ${state.fall_tilt_deg}°`;
  fallen.style.color = '#b00020';
  fallen.style.fontWeight = 'bold';
  const chart = bodyChart();
  if (!chart) return;
  chart.data.datasets[0].data = body.points.map((p) => ({ x: p.t - now, y: p.torque }));
  chart.update('none');
}

document.addEventListener('kineta:live', (event) => showBody(event.detail));
