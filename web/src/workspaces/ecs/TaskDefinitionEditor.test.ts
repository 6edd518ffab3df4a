import { describe, expect, it, vi } from 'vitest';
import { registerAndDeploy } from './TaskDefinitionEditor';

const registered = { arn: 'arn:aws:ecs:eu-west-1:1:task-definition/web:31', family: 'web', revision: 31 };

describe('registerAndDeploy', () => {
  it('registers without deploying', async () => {
    const deploy = vi.fn();
    expect(await registerAndDeploy(async () => registered, null, () => {})).toEqual({ ...registered, deployed: false });
    expect(deploy).not.toHaveBeenCalled();
  });

  it('deploys the new revision by its ARN', async () => {
    const deploy = vi.fn(async () => ({}));
    const progress = vi.fn();
    expect(await registerAndDeploy(async () => registered, deploy, progress)).toEqual({ ...registered, deployed: true });
    expect(deploy).toHaveBeenCalledWith(registered.arn);
    expect(progress).toHaveBeenCalledWith('web', 31);
  });

  it('hands the revision back as registered when the deployment fails', async () => {
    const outcome = await registerAndDeploy(async () => registered, async () => Promise.reject(new Error('AWS profile lacks permission to start the deployment.')), () => {});
    expect(outcome).toEqual({ ...registered, deployed: false, deployError: 'AWS profile lacks permission to start the deployment.' });
  });

  it('fails as a whole when the registration fails', async () => {
    const deploy = vi.fn();
    await expect(registerAndDeploy(async () => Promise.reject(new Error('nope')), deploy, () => {})).rejects.toThrow('nope');
    expect(deploy).not.toHaveBeenCalled();
  });
});
