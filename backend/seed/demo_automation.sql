-- Automation demo rows for Harbourview (the backend seeded its twelve rules with the
-- association): the missing-RSVP follow-up switched off, a member last seen 45 days ago, two
-- earlier runs of the rule runner and ten deliveries of mixed statuses. Only demo.sql's rows are
-- used. Idempotent: the settings are touched only on the first run (before the runs exist), and
-- every log row has a fixed id.

do $$
declare
  a constant uuid := 'd0000000-0000-4000-8000-000000000001';
begin
  if exists (select 1 from public.automation_run_logs
             where id = 'd4100000-0000-4000-8000-000000000001') then
    return;
  end if;
  update public.automation_rules set is_enabled = false
   where association_id = a and rule_code = 'meeting_rsvp_missing';
  update public.users set last_seen = now() - interval '45 days'
   where id = 'd0000000-0000-4000-8000-000000000104';

  insert into public.automation_run_logs (id, association_id, runner_type, trigger_source, status,
                                          rules_processed, events_created, sent_count,
                                          skipped_count, failed_count, started_at, completed_at,
                                          summary, error_message)
  values
    ('d4100000-0000-4000-8000-000000000001', a, 'kelmar-backend', 'scheduled', 'completed', 11,
     6, 4, 2, 0, now() - interval '2 days', now() - interval '2 days',
     '{"dues_overdue": {"created": 4, "sent": 2, "skipped": 2, "failed": 0}, "meeting_reminder": {"created": 2, "sent": 2, "skipped": 0, "failed": 0}}',
     null),
    ('d4100000-0000-4000-8000-000000000002', a, 'kelmar-backend', 'scheduled', 'partial', 11, 4,
     2, 1, 1, now() - interval '1 day', now() - interval '1 day',
     '{"payment_proof_pending_review": {"created": 4, "sent": 2, "skipped": 1, "failed": 1}}',
     null);

  insert into public.notification_delivery_logs (id, association_id, user_id, rule_code,
                                                 channel, alert_type, status, provider,
                                                 error_message, sent_at, payload, dedupe_key,
                                                 attempts, created_at)
  select ('d4200000-0000-4000-8000-0000000000' || lpad(n::text, 2, '0'))::uuid, a, u::uuid, r,
         ch, al, st, case ch when 'in_app' then 'kelmar' when 'email' then 'outbox' end,
         case when st = 'failed' then 'Mailbox unavailable' end,
         case when st = 'sent' then now() - make_interval(hours => 50 - n) end,
         jsonb_build_object('title', 'Demo delivery'), 'demo:' || n,
         case when st in ('sent', 'failed') then 1 else 0 end,
         now() - make_interval(hours => 50 - n)
  from (values
    (1, 'd0000000-0000-4000-8000-000000000104', 'dues_overdue', 'in_app', 'dues_overdue', 'sent'),
    (2, 'd0000000-0000-4000-8000-000000000104', 'dues_overdue', 'email', 'dues_overdue', 'sent'),
    (3, 'd0000000-0000-4000-8000-000000000104', 'dues_overdue', 'sms', 'dues_overdue',
     'skipped_provider_missing'),
    (4, 'd0000000-0000-4000-8000-000000000105', 'dues_overdue', 'in_app', 'dues_overdue',
     'skipped_user_inactive'),
    (5, 'd0000000-0000-4000-8000-000000000103', 'meeting_reminder', 'in_app', 'meeting_reminder',
     'sent'),
    (6, 'd0000000-0000-4000-8000-000000000104', 'meeting_reminder', 'in_app', 'meeting_reminder',
     'sent'),
    (7, 'd0000000-0000-4000-8000-000000000101', 'payment_proof_pending_review', 'in_app',
     'payment_proof_pending_review', 'sent'),
    (8, 'd0000000-0000-4000-8000-000000000102', 'payment_proof_pending_review', 'email',
     'payment_proof_pending_review', 'failed'),
    (9, 'd0000000-0000-4000-8000-000000000102', 'payment_proof_pending_review', 'in_app',
     'payment_proof_pending_review', 'sent'),
    (10, 'd0000000-0000-4000-8000-000000000101', 'payment_proof_pending_review', 'email',
     'payment_proof_pending_review', 'skipped_duplicate')
  ) as d(n, u, r, ch, al, st)
  on conflict do nothing;
end
$$;
