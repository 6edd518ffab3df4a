import { StrictMode, Suspense, lazy } from 'react';
import { createRoot } from 'react-dom/client';
import { ErrorBoundary, installClientLog, isInsideShell } from './bridge';
import { bootMessages } from './bridge/messages';
import { followWindowActivity } from './lib/windowActivity';
import { applyTheme, followThemeAcrossWindows, readTheme } from './theme/themeStore';
import './styles/index.css';

const root = document.getElementById('root');
if (!root) throw new Error(bootMessages.noRoot);

if (isInsideShell()) installClientLog('main');
applyTheme(readTheme());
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
