import '../shell/styles.css';

const root = document.getElementById('hud-root');
if (root) root.textContent = 'HUD';
