-- Automation rules: each association's settings of the twelve notification rules, the runs of
-- the backend's rule runner and one delivery row per notice, recipient and channel.
--
-- Rights: the association's users and staff read the rules; the automation center's roles
-- (administrator, treasurer, secretary) and staff read the logs. A rule is tuned by its
-- association's administrator (any rule), treasurer (finance rules), secretary (meeting and vote
-- rules) or staff, in its switch, channels, thresholds and cooldown only. The backend seeds the
-- rows (one per rule and association, under a unique key) and writes every log: clients never
-- insert, delete or write logs. No realtime capture: the center reads on opening.

-- The catalogue --------------------------------------------------------------------------------

-- The twelve rules with their defaults, in catalogue order; the app's catalogue holds the same.
create or replace function kelmar.automation_catalogue()
returns table (ord integer, rule_code text, name text, description text, category text,
               channels jsonb, config jsonb, cooldown_minutes integer)
language sql immutable set search_path = '' as $$
  values
    (1, 'dues_due_soon', 'Dues due soon',
     'Warn members before invoice due dates and respect payment alert preferences.', 'finance',
     '["in_app", "email"]'::jsonb, '{"days_before_due": 3, "minimum_amount": 0}'::jsonb, 720),
    (2, 'dues_overdue', 'Overdue dues escalation',
     'Escalate overdue invoices to members and finance officers.', 'finance',
     '["in_app", "email", "sms"]', '{"days_overdue": 1, "escalate_after_days": 7}', 1440),
    (3, 'payment_proof_pending_review', 'Payment proof awaiting review',
     'Notify treasurer and admins when proofs stay unreviewed too long.', 'finance',
     '["in_app", "email"]', '{"pending_hours": 12}', 360),
    (4, 'contribution_target_reached', 'Contribution target reached',
     'Celebrate when a contribution campaign reaches its target.', 'finance',
     '["in_app", "email"]', '{"progress_threshold_percent": 100}', 10080),
    (5, 'finance_collection_warning', 'Collection performance warning',
     'Alert finance leaders when collections fall under target.', 'finance_report',
     '["in_app", "email"]', '{"collection_rate_percent": 65}', 1440),
    (6, 'meeting_reminder', 'Meeting reminder',
     'Remind invited participants before meetings begin.', 'event',
     '["in_app", "email"]', '{"hours_before_start": 24}', 180),
    (7, 'meeting_rsvp_missing', 'Missing RSVP follow-up',
     'Remind invitees who have not responded to upcoming meetings.', 'event',
     '["in_app", "email", "sms"]', '{"hours_before_start": 48}', 720),
    (8, 'vote_starting_soon', 'Vote opening soon',
     'Alert eligible voters before a ballot opens.', 'voting',
     '["in_app", "email"]', '{"hours_before_open": 12}', 360),
    (9, 'vote_closing_soon', 'Vote closing soon',
     'Warn eligible voters before a ballot closes.', 'voting',
     '["in_app", "email", "sms"]', '{"hours_before_close": 6}', 180),
    (10, 'low_vote_turnout', 'Low turnout warning',
     'Notify organizers when participation is lagging behind the quorum target.', 'voting',
     '["in_app", "email"]', '{"minimum_turnout_percent": 35}', 360),
    (11, 'inactive_member_watch', 'Inactive member watchlist',
     'Flag inactive or disengaged members for follow-up.', 'engagement',
     '["in_app", "email"]', '{"inactive_days": 30}', 10080),
    (12, 'weekly_digest', 'Weekly leadership digest',
     'Send weekly digests that summarize important association changes.', 'digest',
     '["email", "in_app"]', '{"day_of_week": 1}', 10080)
$$;

-- Rules ------------------------------------------------------------------------------------------

create table public.automation_rules (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  rule_code text not null,
  name text not null,
  description text,
  category text not null,
  is_enabled boolean not null default true,
  channels jsonb not null default '["in_app"]',
  config jsonb not null default '{}',
  cooldown_minutes integer not null default 60,
  created_by uuid,
  updated_by uuid,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  last_run_at timestamptz,
  constraint automation_rules_association_rule_key unique (association_id, rule_code),
  constraint automation_rules_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete cascade,
  constraint automation_rules_created_by_fkey foreign key (created_by)
    references public.users (id) on delete set null,
  constraint automation_rules_updated_by_fkey foreign key (updated_by)
    references public.users (id) on delete set null,
  constraint automation_rules_code_check check (rule_code in (
    'dues_due_soon', 'dues_overdue', 'payment_proof_pending_review',
    'contribution_target_reached', 'finance_collection_warning', 'meeting_reminder',
    'meeting_rsvp_missing', 'vote_starting_soon', 'vote_closing_soon', 'low_vote_turnout',
    'inactive_member_watch', 'weekly_digest')),
  constraint automation_rules_cooldown_check check (cooldown_minutes between -525600 and 525600)
);

-- Who may tune a rule of category `c` in association `a`.
create or replace function kelmar.can_edit_automation_rule(a uuid, c text) returns boolean
language sql stable security definer set search_path = '' as $$
  select kelmar.is_staff()
         or kelmar.has_role_in(a, array['assoc_admin'])
         or (c in ('finance', 'finance_report') and kelmar.has_role_in(a, array['treasurer']))
         or (c in ('event', 'voting') and kelmar.has_role_in(a, array['secretary']))
$$;

-- The settings a client may change, checked where they enter: the identity of the rule stays,
-- channels are the four keys without repeats, the config holds numbers under the catalogue's
-- keys of the rule, and the writer is the caller.
create or replace function kelmar.automation_rules_guard() returns trigger
language plpgsql set search_path = '' as $$
declare
  v_keys jsonb;
  v_key text;
  v_value jsonb;
begin
  if current_user not in ('authenticated', 'anon') then
    return new;
  end if;
  if new.association_id is distinct from old.association_id
     or new.rule_code is distinct from old.rule_code
     or new.name is distinct from old.name
     or new.description is distinct from old.description
     or new.category is distinct from old.category
     or new.created_by is distinct from old.created_by
     or new.created_at is distinct from old.created_at
     or new.last_run_at is distinct from old.last_run_at then
    raise exception 'only the switch, channels, thresholds and cooldown of a rule can change'
      using errcode = '42501';
  end if;
  if jsonb_typeof(new.channels) <> 'array'
     or jsonb_array_length(new.channels) > 4
     or exists (select 1 from jsonb_array_elements(new.channels) e
                where jsonb_typeof(e) <> 'string'
                   or e #>> '{}' not in ('in_app', 'email', 'sms', 'push'))
     or (select count(distinct e #>> '{}') from jsonb_array_elements(new.channels) e)
        <> jsonb_array_length(new.channels) then
    raise exception 'channels must be distinct keys among in_app, email, sms and push'
      using errcode = '22023';
  end if;
  select c.config into v_keys from kelmar.automation_catalogue() c
   where c.rule_code = new.rule_code;
  if jsonb_typeof(new.config) <> 'object' then
    raise exception 'config must be an object' using errcode = '22023';
  end if;
  for v_key, v_value in select k, v from jsonb_each(new.config) as x(k, v) loop
    if not (v_keys ? v_key) or jsonb_typeof(v_value) <> 'number'
       or abs((v_value #>> '{}')::numeric) > 1e12 then
      raise exception 'config holds numbers under the rule''s own keys only'
        using errcode = '22023';
    end if;
  end loop;
  -- Staff have no users row: their edits carry no writer.
  new.updated_by := (select u.id from public.users u where u.id = auth.uid());
  if new.updated_at is null then
    new.updated_at := now();
  end if;
  return new;
end
$$;

create trigger automation_rules_10_guard before update on public.automation_rules
  for each row execute function kelmar.automation_rules_guard();

alter table public.automation_rules enable row level security;
create policy automation_rules_select on public.automation_rules for select to authenticated
  using (kelmar.is_member_of(association_id) or (select kelmar.is_staff()));
create policy automation_rules_update on public.automation_rules for update to authenticated
  using (kelmar.can_edit_automation_rule(association_id, category))
  with check (kelmar.can_edit_automation_rule(association_id, category));
revoke all on public.automation_rules from anon, authenticated;
grant select on public.automation_rules to authenticated;
-- name, description and updated_by are granted because the client sends them unchanged (the
-- guard keeps the first two and sets the third).
grant update (name, description, is_enabled, channels, config, cooldown_minutes, updated_at,
              updated_by) on public.automation_rules to authenticated;
grant select, insert, update, delete on public.automation_rules to service_role;
select kelmar.restrict_writes_to_open_associations('public.automation_rules');

-- Every association holds its twelve rows from its creation on.
create or replace function kelmar.seed_automation_rules(a uuid) returns void
language sql security definer set search_path = '' as $$
  insert into public.automation_rules (association_id, rule_code, name, description, category,
                                       channels, config, cooldown_minutes)
  select a, c.rule_code, c.name, c.description, c.category, c.channels, c.config,
         c.cooldown_minutes
  from kelmar.automation_catalogue() c
  on conflict (association_id, rule_code) do nothing
$$;
revoke execute on function kelmar.seed_automation_rules(uuid) from public;

create or replace function kelmar.associations_seed_automation() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  perform kelmar.seed_automation_rules(new.id);
  return new;
end
$$;
create trigger associations_60_seed_automation after insert on public.associations
  for each row execute function kelmar.associations_seed_automation();

select kelmar.seed_automation_rules(id) from public.associations;

-- Logs -------------------------------------------------------------------------------------------

create table public.automation_run_logs (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  runner_type text,
  trigger_source text default 'manual',
  status text,
  rules_processed integer not null default 0,
  events_created integer not null default 0,
  queued_count integer not null default 0,
  sent_count integer not null default 0,
  skipped_count integer not null default 0,
  failed_count integer not null default 0,
  started_at timestamptz not null default now(),
  completed_at timestamptz,
  summary jsonb not null default '{}',
  error_message text,
  constraint automation_run_logs_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete cascade
);
create index automation_run_logs_association_started_idx
  on public.automation_run_logs (association_id, started_at desc);

create table public.notification_delivery_logs (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  user_id uuid,
  rule_code text,
  channel text,
  alert_type text,
  status text,
  provider text,
  error_message text,
  sent_at timestamptz,
  read_at timestamptz,
  payload jsonb not null default '{}',
  dedupe_key text not null,
  attempts integer not null default 0,
  created_at timestamptz not null default now(),
  constraint notification_delivery_logs_dedupe_key unique (dedupe_key),
  constraint notification_delivery_logs_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete cascade,
  constraint notification_delivery_logs_user_id_fkey foreign key (user_id)
    references public.users (id) on delete set null
);
create index notification_delivery_logs_association_created_idx
  on public.notification_delivery_logs (association_id, created_at desc);
-- Only sent rows count for the cooldown; the skipped ones, most of a run, stay out of the index.
create index notification_delivery_logs_cooldown_idx
  on public.notification_delivery_logs (rule_code, user_id, channel, sent_at)
  where status = 'sent';
-- The failed rows later runs retry: few, looked up before any alert's key is.
create index notification_delivery_logs_retry_idx
  on public.notification_delivery_logs (association_id, rule_code)
  where status = 'failed' and attempts < 3;

create or replace function kelmar.can_read_automation_logs(a uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select kelmar.is_staff() or kelmar.has_role_in(a, array['assoc_admin', 'treasurer', 'secretary'])
$$;

alter table public.automation_run_logs enable row level security;
alter table public.notification_delivery_logs enable row level security;
create policy automation_run_logs_select on public.automation_run_logs for select
  to authenticated using (kelmar.can_read_automation_logs(association_id));
create policy notification_delivery_logs_select on public.notification_delivery_logs for select
  to authenticated using (kelmar.can_read_automation_logs(association_id));
revoke all on public.automation_run_logs, public.notification_delivery_logs
  from anon, authenticated;
grant select on public.automation_run_logs, public.notification_delivery_logs to authenticated;
grant select, insert, update, delete on public.automation_run_logs,
  public.notification_delivery_logs to service_role;

revoke execute on function kelmar.can_edit_automation_rule(uuid, text),
  kelmar.can_read_automation_logs(uuid) from public;
grant execute on function kelmar.can_edit_automation_rule(uuid, text),
  kelmar.can_read_automation_logs(uuid) to authenticated, service_role;

-- The rule runner --------------------------------------------------------------------------------

-- Whether the association's plan grants Automation (the sidebar's own gate: Premium, on a
-- subscription that is not cancelled). Others get no run: they could neither see nor switch off
-- what it would send.
create or replace function kelmar.automation_plan_allows(a uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select coalesce((select (lower(btrim(p.name)) = 'premium'
                           or (lower(btrim(p.name)) not in ('free', 'basic', 'standard')
                               and p.tier >= 3))
                          and lower(btrim(coalesce(s.status, ''))) <> 'cancelled'
                   from public.subscriptions s join public.plans p on p.id = s.plan_id
                   where s.association_id = a), false)
$$;

-- Text fit for a notice or a mail subject: control characters become blanks, at most `n`
-- characters. Without a search_path of its own (its calls are qualified) so that the planner
-- inlines it into the statements that clean a whole batch.
create or replace function kelmar.automation_plain(t text, n integer) returns text
language sql immutable as $$
  select pg_catalog.left(pg_catalog.btrim(pg_catalog.regexp_replace(coalesce(t, ''),
                                                                    '[[:cntrl:]]+', ' ', 'g')),
                         n)
$$;

-- One alert to one recipient on each of the rule's channels, in the rule's order. Each
-- (rule, subject, stage, recipient, channel) is written once under its dedupe key; a failed send
-- is tried again by later runs, three attempts in all. Returns the counts of this call:
-- {created, sent, skipped, failed}.
create or replace function kelmar.automation_deliver(p_rule public.automation_rules,
                                                     p_alert_type text, p_subject text,
                                                     p_stage text, p_user uuid, p_title text,
                                                     p_message text, p_url text,
                                                     p_action_type text, p_preference text,
                                                     p_now timestamptz)
returns integer[]
language plpgsql security definer set search_path = '' as $$
declare
  u public.users;
  v_channel text;
  v_key text;
  v_row public.notification_delivery_logs;
  v_status text;
  v_error text;
  v_title text := kelmar.automation_plain(p_title, 200);
  v_message text := kelmar.automation_plain(p_message, 2000);
  v_url text := case when p_url like '/%' and p_url not like '//%' then p_url end;
  v_created integer := 0;
  v_sent integer := 0;
  v_skipped integer := 0;
  v_failed integer := 0;
  v_payload jsonb;
begin
  select * into u from public.users where id = p_user;
  -- Only users of the rule's own association: staff and others are never reached.
  if u.id is null or u.association_id is distinct from p_rule.association_id then
    return array[0, 0, 0, 0];
  end if;
  v_payload := jsonb_build_object('title', v_title, 'message', v_message, 'subject_id', p_subject,
                                  'stage', p_stage, 'action_url', v_url);
  for v_channel in select e #>> '{}' from jsonb_array_elements(p_rule.channels) e loop
    v_key := p_rule.association_id || ':' || p_rule.rule_code || ':' || p_alert_type || ':'
             || coalesce(p_subject, '') || ':' || coalesce(p_stage, '') || ':' || p_user || ':'
             || v_channel;
    select * into v_row from public.notification_delivery_logs where dedupe_key = v_key;
    if v_row.id is not null and (v_row.status <> 'failed' or v_row.attempts >= 3) then
      continue;
    end if;
    v_status := null;
    v_error := null;
    if v_row.id is null then
      if u.is_active is false then
        v_status := 'skipped_user_inactive';
      elsif (v_channel = 'email' and u.email_notifications is false)
            or (v_channel = 'sms' and u.sms_notifications is false)
            or (v_channel in ('in_app', 'push') and u.app_notifications is false)
            or (p_preference = 'payment_alerts' and u.payment_alerts is false)
            or (p_preference = 'event_reminders' and u.event_reminders is false) then
        v_status := 'skipped_preference_disabled';
      elsif v_channel in ('sms', 'push') then
        v_status := 'skipped_provider_missing';
      elsif exists (select 1 from public.notification_delivery_logs d
                    where d.rule_code = p_rule.rule_code and d.user_id = p_user
                      and d.channel = v_channel and d.status = 'sent'
                      and d.association_id = p_rule.association_id
                      and d.sent_at > p_now - make_interval(
                                        mins => greatest(p_rule.cooldown_minutes, 0))) then
        v_status := 'skipped_duplicate';
      end if;
    end if;
    if v_status is null then
      begin
        if v_channel = 'in_app' then
          insert into public.notifications (user_id, association_id, type, title, message, data,
                                            action_url, action_type)
          values (p_user, p_rule.association_id,
                  case when p_action_type = 'finance' then 'announcement_posted'
                       when p_rule.rule_code like 'meeting%' then 'meeting_reminder'
                       when p_rule.rule_code like 'vote%' then 'reminder'
                       else 'system_alert' end,
                  v_title, v_message,
                  jsonb_build_object('source', 'automation', 'rule_code', p_rule.rule_code,
                                     'subject_id', p_subject),
                  v_url, p_action_type);
        elsif v_channel = 'email' then
          perform kelmar.send_logged_mail(u.email, v_title, v_message, null, 'automation',
                                          jsonb_build_object('rule_code', p_rule.rule_code));
        end if;
        v_status := 'sent';
      exception when others then
        v_status := 'failed';
        v_error := left(sqlerrm, 500);
      end;
    end if;
    if v_row.id is null then
      insert into public.notification_delivery_logs (association_id, user_id, rule_code, channel,
                                                     alert_type, status, provider, error_message,
                                                     sent_at, payload, dedupe_key, attempts,
                                                     created_at)
      values (p_rule.association_id, p_user, p_rule.rule_code, v_channel, p_alert_type, v_status,
              case v_channel when 'in_app' then 'kelmar' when 'email' then 'outbox' end, v_error,
              case when v_status = 'sent' then p_now end, v_payload, v_key,
              case when v_status in ('sent', 'failed') then 1 else 0 end, p_now)
      on conflict (dedupe_key) do nothing;
      if not found then
        continue;
      end if;
      v_created := v_created + 1;
    else
      update public.notification_delivery_logs
         set status = v_status, error_message = v_error, attempts = attempts + 1,
             sent_at = case when v_status = 'sent' then p_now end
       where id = v_row.id;
    end if;
    if v_status = 'sent' then
      v_sent := v_sent + 1;
    elsif v_status = 'failed' then
      v_failed := v_failed + 1;
    else
      v_skipped := v_skipped + 1;
    end if;
  end loop;
  return array[v_created, v_sent, v_skipped, v_failed];
end
$$;

-- One rule's alerts at `p_now`, delivered set-wise: per channel, one statement writes every new
-- log row with its status decided in the rule's order (inactive, preference, provider, cooldown,
-- the cooldown counting the alerts sent earlier in this run too), the notices of the sent in_app
-- rows and then the mails of the sent email rows. A failure anywhere in a send, or alerts that
-- retry an earlier failed row, take the one-by-one path below instead, which records each failure
-- on its own row. Returns {created, sent, skipped, failed}.
create or replace function kelmar.automation_deliver_rule(p_rule public.automation_rules,
                                                          p_now timestamptz)
returns integer[]
language plpgsql security definer set search_path = '' as $$
declare
  a uuid := p_rule.association_id;
  v_cooldown integer := greatest(p_rule.cooldown_minutes, 0);
  v_channel text;
  v_counts integer[] := array[0, 0, 0, 0];
  v_part integer[];
  v_mails text[];
  v_alerts bigint;
  m record;
begin
  if to_regclass('pg_temp.automation_alert_batch') is null then
    create temp table automation_alert_batch (
      ord bigint, alert_type text, subject text, stage text, user_id uuid, title text,
      message text, url text, action_type text, preference text, key_prefix text,
      is_active boolean, email_notifications boolean, sms_notifications boolean,
      app_notifications boolean, payment_alerts boolean, event_reminders boolean
    ) on commit drop;
  end if;
  delete from pg_temp.automation_alert_batch;
  insert into pg_temp.automation_alert_batch
  select x.ord, x.alert_type, x.subject, x.stage, x.user_id, x.title, x.message,
         case when x.url like '/%' and x.url not like '//%' then x.url end, x.action_type,
         x.preference,
         a || ':' || p_rule.rule_code || ':' || x.alert_type || ':' || coalesce(x.subject, '')
           || ':' || coalesce(x.stage, '') || ':' || x.user_id || ':',
         u.is_active, u.email_notifications, u.sms_notifications, u.app_notifications,
         u.payment_alerts, u.event_reminders
  from kelmar.automation_alerts(p_rule, p_now)
         with ordinality as x(alert_type, subject, stage, user_id, title, message, url,
                              action_type, preference, ord)
  -- Only users of the rule's own association: staff and others are never reached.
  join public.users u on u.id = x.user_id and u.association_id = a;
  get diagnostics v_alerts = row_count;
  if v_alerts = 0 then
    return v_counts;
  end if;

  -- The log is probed by its key (scalar subqueries), so that a run's cost follows its alerts,
  -- not the size of the log.
  if exists (select 1 from public.notification_delivery_logs d
             where d.association_id = a and d.rule_code = p_rule.rule_code
               and d.status = 'failed' and d.attempts < 3)
     and exists (select 1 from pg_temp.automation_alert_batch b
                 cross join lateral jsonb_array_elements_text(p_rule.channels) ch(name)
                 where (select d.status = 'failed' and d.attempts < 3
                        from public.notification_delivery_logs d
                        where d.dedupe_key = b.key_prefix || ch.name)) then
    return kelmar.automation_deliver_each(p_rule, p_now);
  end if;

  begin
    for v_channel in select e #>> '{}' from jsonb_array_elements(p_rule.channels) e loop
      with fresh as (
        select distinct on (b.key_prefix) b.ord, b.alert_type, b.subject, b.stage, b.user_id,
               kelmar.automation_plain(b.title, 200) as title,
               kelmar.automation_plain(b.message, 2000) as message, b.url, b.action_type,
               b.key_prefix || v_channel as dedupe_key,
               case when b.is_active is false then 'skipped_user_inactive'
                    when (v_channel = 'email' and b.email_notifications is false)
                         or (v_channel = 'sms' and b.sms_notifications is false)
                         or (v_channel in ('in_app', 'push') and b.app_notifications is false)
                         or (b.preference = 'payment_alerts' and b.payment_alerts is false)
                         or (b.preference = 'event_reminders' and b.event_reminders is false)
                      then 'skipped_preference_disabled'
                    when v_channel in ('sms', 'push') then 'skipped_provider_missing'
               end as early_status
        from pg_temp.automation_alert_batch b
        where (select d.id from public.notification_delivery_logs d
               where d.dedupe_key = b.key_prefix || v_channel) is null
        order by b.key_prefix, b.ord
      ),
      decided as (
        select f.*,
               coalesce(f.early_status,
                        case when v_cooldown > 0
                                  and count(*) filter (where f.early_status is null)
                                        over (partition by f.user_id order by f.ord
                                              rows unbounded preceding) > 1
                               then 'skipped_duplicate'
                             when exists (select 1 from public.notification_delivery_logs d
                                          where d.rule_code = p_rule.rule_code
                                            and d.user_id = f.user_id and d.channel = v_channel
                                            and d.status = 'sent' and d.association_id = a
                                            and d.sent_at > p_now
                                                  - make_interval(mins => v_cooldown))
                               then 'skipped_duplicate'
                             else 'sent' end) as status
        from fresh f
      ),
      written as (
        insert into public.notification_delivery_logs (association_id, user_id, rule_code,
                                                       channel, alert_type, status, provider,
                                                       sent_at, payload, dedupe_key, attempts,
                                                       created_at)
        select a, d.user_id, p_rule.rule_code, v_channel, d.alert_type, d.status,
               case v_channel when 'in_app' then 'kelmar' when 'email' then 'outbox' end,
               case when d.status = 'sent' then p_now end,
               jsonb_build_object('title', d.title, 'message', d.message, 'subject_id', d.subject,
                                  'stage', d.stage, 'action_url', d.url),
               d.dedupe_key, case when d.status = 'sent' then 1 else 0 end, p_now
        from decided d order by d.ord
        on conflict (dedupe_key) do nothing
        returning dedupe_key, status
      ),
      notices as (
        insert into public.notifications (user_id, association_id, type, title, message, data,
                                          action_url, action_type)
        select d.user_id, a,
               case when d.action_type = 'finance' then 'announcement_posted'
                    when p_rule.rule_code like 'meeting%' then 'meeting_reminder'
                    when p_rule.rule_code like 'vote%' then 'reminder'
                    else 'system_alert' end,
               d.title, d.message,
               jsonb_build_object('source', 'automation', 'rule_code', p_rule.rule_code,
                                  'subject_id', d.subject),
               d.url, d.action_type
        from written w join decided d on d.dedupe_key = w.dedupe_key
        where v_channel = 'in_app' and w.status = 'sent'
        order by d.ord
        returning 1
      )
      select array[count(*)::integer, (count(*) filter (where w.status = 'sent'))::integer,
                   (count(*) filter (where w.status <> 'sent'))::integer, 0],
             array_agg(w.dedupe_key order by d.ord)
               filter (where v_channel = 'email' and w.status = 'sent')
        into v_part, v_mails
      from written w join decided d on d.dedupe_key = w.dedupe_key;
      for i in 1..4 loop
        v_counts[i] := v_counts[i] + v_part[i];
      end loop;
      for m in select u.email, d.payload ->> 'title' as title, d.payload ->> 'message' as body
               from unnest(v_mails) with ordinality k(dedupe_key, n)
               join public.notification_delivery_logs d on d.dedupe_key = k.dedupe_key
               join public.users u on u.id = d.user_id
               order by k.n loop
        perform kelmar.send_logged_mail(m.email, m.title, m.body, null, 'automation',
                                        jsonb_build_object('rule_code', p_rule.rule_code));
      end loop;
    end loop;
  exception when others then
    return kelmar.automation_deliver_each(p_rule, p_now);
  end;
  return v_counts;
end
$$;

-- One rule's alerts delivered one by one through `kelmar.automation_deliver`.
create or replace function kelmar.automation_deliver_each(p_rule public.automation_rules,
                                                          p_now timestamptz)
returns integer[]
language plpgsql security definer set search_path = '' as $$
declare
  al record;
  v_counts integer[];
  v_rule integer[] := array[0, 0, 0, 0];
begin
  for al in select * from kelmar.automation_alerts(p_rule, p_now) loop
    v_counts := kelmar.automation_deliver(p_rule, al.alert_type, al.subject, al.stage, al.user_id,
                                          al.title, al.message, al.url, al.action_type,
                                          al.preference, p_now);
    for i in 1..4 loop
      v_rule[i] := v_rule[i] + v_counts[i];
    end loop;
  end loop;
  return v_rule;
end
$$;

-- The users of the association holding one of `roles` (inactive ones too: the delivery step
-- logs them as skipped).
create or replace function kelmar.automation_role_users(a uuid, roles text[])
returns setof uuid
language sql stable security definer set search_path = '' as $$
  -- The role names are normalised once per distinct slug, not once per user.
  with slugs as materialized (
    select distinct x.role_slug from public.users x where x.association_id = a
  )
  select u.id from public.users u
  where u.association_id = a
    and u.role_slug in (select s.role_slug from slugs s
                        where kelmar.norm_role(s.role_slug) = any (roles))
  order by u.id
$$;

-- The alerts one rule raises at `p_now`: (alert type, subject, stage, recipient, title,
-- message, link, action type, preference).
create or replace function kelmar.automation_alerts(p_rule public.automation_rules,
                                                    p_now timestamptz)
returns table (alert_type text, subject text, stage text, user_id uuid, title text,
               message text, url text, action_type text, preference text)
language plpgsql stable security definer set search_path = '' as $$
declare
  a uuid := p_rule.association_id;
  z text := kelmar.finance_zone(p_rule.association_id);
  c jsonb := p_rule.config;
  v_today date := (p_now at time zone kelmar.finance_zone(p_rule.association_id))::date;
  officers text[] := array['assoc_admin', 'treasurer'];
begin
  case p_rule.rule_code
  when 'dues_due_soon' then
    return query
      select 'dues_due_soon', i.id::text, 'due_soon', i.member_id,
             'Dues due soon: ' || coalesce(nullif(i.title, ''), 'Invoice'),
             'Your invoice ' || coalesce(i.invoice_number, '') || ' of ' || i.amount::text || ' '
               || coalesce(i.currency, 'USD') || ' is due on '
               || to_char(i.due_date at time zone z, 'YYYY-MM-DD') || '.',
             '/member/finance', 'finance', 'payment_alerts'
      from public.member_invoices i
      where i.association_id = a and i.status = 'unpaid' and i.due_date > p_now
        and (i.due_date at time zone z)::date - v_today
            <= coalesce((c ->> 'days_before_due')::numeric, 3)
        and i.amount >= coalesce((c ->> 'minimum_amount')::numeric, 0)
      order by i.due_date, i.id;
  when 'dues_overdue' then
    return query
      with late as (
        select i.*, v_today - (i.due_date at time zone z)::date as days_late
        from public.member_invoices i
        where i.association_id = a and i.status in ('unpaid', 'overdue') and i.due_date < p_now
      )
      select 'dues_overdue', l.id::text, 'overdue', l.member_id,
             'Overdue dues: ' || coalesce(nullif(l.title, ''), 'Invoice'),
             'Your invoice ' || coalesce(l.invoice_number, '') || ' is ' || l.days_late
               || ' days overdue.',
             '/member/finance', 'finance', 'payment_alerts'
      from late l where l.days_late >= coalesce((c ->> 'days_overdue')::numeric, 1)
      union all
      select 'dues_overdue_escalation', l.id::text, 'escalation', o,
             'Overdue dues escalation: ' || coalesce(nullif(l.title, ''), 'Invoice'),
             'Invoice ' || coalesce(l.invoice_number, '') || ' is ' || l.days_late
               || ' days overdue.',
             '/member/finance', 'finance', 'payment_alerts'
      from late l cross join kelmar.automation_role_users(a, officers) o
      where l.days_late >= coalesce((c ->> 'escalate_after_days')::numeric, 7);
  when 'payment_proof_pending_review' then
    return query
      select 'payment_proof_pending_review', p.id::text, 'pending', o,
             'Payment proof awaiting review',
             'A payment proof has waited more than '
               || coalesce(c ->> 'pending_hours', '12') || ' hours for review.',
             '/member/finance', 'finance', null::text
      from public.payment_proofs p cross join kelmar.automation_role_users(a, officers) o
      where p.association_id = a and p.status = 'pending'
        and p.uploaded_at <= p_now - make_interval(
                               secs => coalesce((c ->> 'pending_hours')::numeric, 12) * 3600);
  when 'contribution_target_reached' then
    return query
      with progress as (
        select g.id, g.title, g.target_amount,
               coalesce((select sum(i.amount) from public.member_invoices i
                         where i.association_id = a and i.contribution_campaign_id = g.id
                           and i.status = 'paid'), 0) as raised
        from public.contribution_campaigns g
        where g.association_id = a and g.status = 'active' and g.target_amount > 0
      )
      select 'contribution_target_reached', g.id::text, 'reached', u.id,
             'Contribution target reached: ' || g.title,
             'The campaign ' || g.title || ' has reached '
               || round(g.raised * 100 / g.target_amount) || '% of its target.',
             '/member/finance', 'finance', null::text
      from progress g join public.users u on u.association_id = a and u.is_active
      where g.raised * 100 / g.target_amount
            >= coalesce((c ->> 'progress_threshold_percent')::numeric, 100);
  when 'finance_collection_warning' then
    return query
      with month as (
        select count(*) as total, count(*) filter (where i.status = 'paid') as paid
        from public.member_invoices i
        where i.association_id = a and i.status <> 'cancelled'
          and date_trunc('month', i.due_date at time zone z) = date_trunc('month', v_today)
      )
      select 'finance_collection_warning', a::text, to_char(v_today, 'YYYY-MM'), o,
             'Collection performance warning',
             'Only ' || round(m.paid * 100.0 / m.total) || '% of this month''s invoices are paid.',
             '/member/finance', 'finance', null::text
      from month m cross join kelmar.automation_role_users(a, officers) o
      where m.total > 0
        and m.paid * 100.0 / m.total < coalesce((c ->> 'collection_rate_percent')::numeric, 65);
  when 'meeting_reminder', 'meeting_rsvp_missing' then
    return query
      select p_rule.rule_code, m.id::text, 'upcoming', mp.user_id,
             case when p_rule.rule_code = 'meeting_reminder' then 'Meeting reminder: '
                  else 'Please answer the invitation: ' end || coalesce(m.title, 'Meeting'),
             coalesce(m.title, 'The meeting') || ' starts at '
               || to_char(m.start_at at time zone z, 'YYYY-MM-DD HH24:MI') || '.',
             '/meetings/' || m.id, 'meeting', 'event_reminders'
      from public.meetings m
      join public.meeting_participants mp on mp.meeting_id = m.id and mp.association_id = a
      left join public.meeting_rsvp r on r.participant_id = mp.id
      where m.association_id = a and m.status = 'upcoming' and mp.user_id is not null
        and m.start_at > p_now
        and m.start_at <= p_now + make_interval(
                            secs => coalesce((c ->> 'hours_before_start')::numeric, 24) * 3600)
        and (p_rule.rule_code = 'meeting_reminder' or coalesce(r.status, 'pending') = 'pending');
  when 'vote_starting_soon' then
    return query
      select 'vote_starting_soon', v.id::text, 'opening', e,
             'Vote opening soon: ' || v.title,
             v.title || ' opens at ' || to_char(v.start_at at time zone z, 'YYYY-MM-DD HH24:MI')
               || '.',
             '/voting/' || v.id, 'vote_details', 'event_reminders'
      from public.votes v cross join kelmar.vote_eligible_user_ids(v.id) e
      where v.association_id = a and v.status = 'scheduled' and v.start_at > p_now
        and v.start_at <= p_now + make_interval(
                            secs => coalesce((c ->> 'hours_before_open')::numeric, 12) * 3600);
  when 'vote_closing_soon' then
    return query
      select 'vote_closing_soon', v.id::text, 'closing', e,
             'Vote closing soon: ' || v.title,
             v.title || ' closes at ' || to_char(v.end_at at time zone z, 'YYYY-MM-DD HH24:MI')
               || '.',
             '/voting/' || v.id, 'vote_details', 'event_reminders'
      from public.votes v cross join kelmar.vote_eligible_user_ids(v.id) e
      where v.association_id = a and v.status = 'active' and v.end_at > p_now
        and v.end_at <= p_now + make_interval(
                          secs => coalesce((c ->> 'hours_before_close')::numeric, 6) * 3600)
        and not exists (select 1 from public.vote_ballots b
                        where b.vote_id = v.id and b.voter_user_id = e);
  when 'low_vote_turnout' then
    return query
      -- Materialised: each vote's counts are taken once, not once per officer.
      with t as materialized (
        select v.id, v.title,
               (select count(*) from kelmar.vote_eligible_user_ids(v.id)) as eligible,
               (select count(distinct b.voter_user_id) from public.vote_ballots b
                where b.vote_id = v.id) as voted
        from public.votes v where v.association_id = a and v.status = 'active'
      )
      select 'low_vote_turnout', t.id::text, 'low', o,
             'Low turnout: ' || t.title,
             'Turnout of ' || t.title || ' is ' || round(t.voted * 100.0 / t.eligible) || '%.',
             '/voting/' || t.id, 'vote_details', null::text
      from t cross join kelmar.automation_role_users(a, array['assoc_admin', 'secretary']) o
      where t.eligible > 0
        and t.voted * 100.0 / t.eligible
            < coalesce((c ->> 'minimum_turnout_percent')::numeric, 35);
  when 'inactive_member_watch' then
    return query
      with unseen as (
        select count(*) as n from public.users u
        where u.association_id = a and u.is_active
          and coalesce(u.last_seen, u.created_at)
              <= p_now - make_interval(days => coalesce((c ->> 'inactive_days')::numeric, 30)::int)
      )
      select 'inactive_member_watch', a::text, v_today::text, o,
             'Inactive member watchlist',
             s.n || ' members have not been seen for '
               || coalesce(c ->> 'inactive_days', '30') || ' days.',
             '/members', 'view', null::text
      from unseen s cross join kelmar.automation_role_users(a, array['assoc_admin']) o
      where s.n > 0;
  when 'weekly_digest' then
    return query
      with week as (
        select (select count(*) from public.users u where u.association_id = a
                  and u.created_at > p_now - interval '7 days') as joined,
               (select count(*) from public.member_payments p where p.association_id = a
                  and p.approved_at > p_now - interval '7 days') as paid,
               (select count(*) from public.meetings m where m.association_id = a
                  and m.created_at > p_now - interval '7 days') as meetings
      )
      select 'weekly_digest', a::text, to_char(v_today, 'IYYY-IW'), o,
             'Weekly leadership digest',
             'This week: ' || w.joined || ' new members, ' || w.paid || ' approved payments, '
               || w.meetings || ' new meetings.',
             '/members', 'view', null::text
      from week w cross join
           kelmar.automation_role_users(a, array['assoc_admin', 'treasurer', 'secretary']) o
      where extract(isodow from v_today) = coalesce((c ->> 'day_of_week')::numeric, 1);
  else
    return;
  end case;
end
$$;

-- One run for the association at `p_now`: the run row first ("running"), each enabled rule in
-- its own exception block, then "completed", "partial" (a rule or a send failed) or "failed".
-- Under one lock per association, so overlapping runs deliver each alert once. Returns the run
-- row's id, or null when the plan grants no Automation.
create or replace function kelmar.run_automation_for(p_association uuid, p_now timestamptz,
                                                     p_trigger text)
returns uuid
language plpgsql security definer set search_path = '' as $$
declare
  v_run uuid;
  r public.automation_rules;
  v_rule integer[];
  v_total integer[] := array[0, 0, 0, 0];
  v_rules integer := 0;
  v_rule_failed boolean := false;
  v_summary jsonb := '{}';
begin
  perform pg_advisory_xact_lock(hashtextextended('automation:' || p_association::text, 0));
  if not kelmar.automation_plan_allows(p_association) then
    return null;
  end if;
  insert into public.automation_run_logs (association_id, runner_type, trigger_source, status,
                                          started_at)
  values (p_association, 'kelmar-backend',
          coalesce(nullif(kelmar.automation_plain(p_trigger, 40), ''), 'manual'), 'running', p_now)
  returning id into v_run;
  begin
    for r in select x.* from public.automation_rules x
             join kelmar.automation_catalogue() k on k.rule_code = x.rule_code
             where x.association_id = p_association and x.is_enabled
             order by k.ord loop
      v_rule := array[0, 0, 0, 0];
      begin
        v_rule := kelmar.automation_deliver_rule(r, p_now);
        update public.automation_rules set last_run_at = p_now where id = r.id;
        v_summary := v_summary || jsonb_build_object(r.rule_code, jsonb_build_object(
                       'created', v_rule[1], 'sent', v_rule[2], 'skipped', v_rule[3],
                       'failed', v_rule[4]));
        for i in 1..4 loop
          v_total[i] := v_total[i] + v_rule[i];
        end loop;
      exception when others then
        v_rule_failed := true;
        v_summary := v_summary || jsonb_build_object(r.rule_code, jsonb_build_object(
                       'error', left(sqlerrm, 500)));
      end;
      v_rules := v_rules + 1;
    end loop;
    update public.automation_run_logs
       set status = case when v_rule_failed or v_total[4] > 0 then 'partial' else 'completed' end,
           rules_processed = v_rules, events_created = v_total[1], sent_count = v_total[2],
           skipped_count = v_total[3], failed_count = v_total[4], completed_at = p_now, summary = v_summary
     where id = v_run;
  exception when others then
    update public.automation_run_logs
       set status = 'failed', error_message = left(sqlerrm, 500), completed_at = p_now,
           rules_processed = v_rules, summary = v_summary
     where id = v_run;
  end;
  return v_run;
end
$$;

revoke execute on function kelmar.automation_plan_allows(uuid),
  kelmar.automation_plain(text, integer),
  kelmar.automation_deliver(public.automation_rules, text, text, text, uuid, text, text, text,
                            text, text, timestamptz),
  kelmar.automation_deliver_rule(public.automation_rules, timestamptz),
  kelmar.automation_deliver_each(public.automation_rules, timestamptz),
  kelmar.automation_role_users(uuid, text[]),
  kelmar.automation_alerts(public.automation_rules, timestamptz),
  kelmar.run_automation_for(uuid, timestamptz, text) from public;
grant execute on function kelmar.automation_plan_allows(uuid),
  kelmar.run_automation_for(uuid, timestamptz, text) to service_role;
