import './styles.css';

const root = document.getElementById('root');
if (root) root.textContent = 'SIVRA by Tavrilume';
