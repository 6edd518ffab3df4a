import { StrictMode, Suspense, lazy } from 'react';
import { createRoot } from 'react-dom/client';
import { ErrorBoundary, installClientLog, isInsideShell } from './bridge';
import { bootMessages } from './bridge/messages';
import { applyStartZoom } from './frame/useDisplayZoom';
import { readHostLocale, setDisplayLocale } from './lib/format';
import { followWindowActivity } from './lib/windowActivity';
import { applyTheme, followThemeAcrossWindows, readTheme } from './theme/themeStore';
import './styles/index.css';

const root = document.getElementById('root');
if (!root) throw new Error(bootMessages.noRoot);

if (isInsideShell()) installClientLog('main');
applyTheme(readTheme());
// Before the first render: dates in the desktop's format and the first frame at the display zoom.
setDisplayLocale(readHostLocale());
applyStartZoom();
followThemeAcrossWindows();
followWindowActivity();

const App = lazy(() => import('./frame/App'));
const PanicBanner = lazy(() => import('./frame/PanicBanner'));

createRoot(root).render(
  <StrictMode>
    <ErrorBoundary>
      <Suspense fallback={null}>
        <App />
        <PanicBanner />
      </Suspense>
    </ErrorBoundary>
  </StrictMode>,
);
