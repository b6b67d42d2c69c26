-- The rule runner's first run: its delivery statement carries fewer and narrower rows (each
-- alert's texts and payload once, not once per channel; no join back from the written rows), and
-- the notices' insert guard fires only for the client requests it acts on.

-- Notices written by the server's own flows (the runner's thousands among them) skip the guard:
-- it changes nothing for them. The condition is the guard's own test of a client request.
drop trigger notifications_20_insert_guard on public.notifications;
create trigger notifications_20_insert_guard before insert on public.notifications
  for each row when (current_user in ('anon', 'authenticated'))
  execute function kelmar.notifications_insert_guard();

-- One rule's alerts at `p_now`, delivered set-wise: one statement takes the alerts on every
-- channel whose key the log does not hold yet, decides each status in the rule's order
-- (inactive, preference, provider, cooldown), writes all the new log rows and the notices of the
-- sent in_app rows; the mails of the sent email rows follow. A failure anywhere in a send, or
-- alerts that retry an earlier failed row, take the one-by-one path, which records each failure
-- on its own row. Returns {created, sent, skipped, failed}.
create or replace function kelmar.automation_deliver_rule(p_rule public.automation_rules,
                                                          p_now timestamptz)
returns integer[]
-- The log grows during a run faster than its statistics, so a plan made while it was small would
-- scan it for every subject: its probes stay index probes. The estimates of the functions' rows
-- would also have the statements compiled, a cost of its own.
language plpgsql security definer set search_path = '' set enable_seqscan = off set jit = off
as $$
declare
  a uuid := p_rule.association_id;
  v_cooldown integer := greatest(p_rule.cooldown_minutes, 0);
  v_counts integer[];
  v_to text[];
  v_subjects text[];
  v_bodies text[];
  v_rule_prefix text := a::text || ':' || p_rule.rule_code || ':';
begin
  if exists (select 1 from public.notification_delivery_logs d
             where d.association_id = a and d.rule_code = p_rule.rule_code
               and d.status = 'failed' and d.attempts < 3)
     and exists (select 1 from kelmar.automation_alerts(p_rule, p_now) x
                 cross join lateral jsonb_array_elements_text(p_rule.channels) ch(name)
                 where (select d.status = 'failed' and d.attempts < 3
                        from public.notification_delivery_logs d
                        where d.dedupe_key
                              = a || ':' || p_rule.rule_code || ':' || x.alert_type || ':'
                                || coalesce(x.subject, '') || ':' || coalesce(x.stage, '') || ':'
                                || x.user_id || ':' || ch.name)) then
    return kelmar.automation_deliver_each(p_rule, p_now);
  end if;

  begin
    -- Each alert's keys are built from its prefixes, taken once per alert (the association and
    -- the recipient turned into text once, not once per channel and use).
    with alerts as materialized (
      select y.*, y.subject_prefix || y.user_id::text || ':' as key_prefix
      from (
        select x.ord, x.alert_type, x.subject, x.stage, x.user_id, x.title, x.message, x.url,
               x.action_type, x.preference,
               v_rule_prefix || x.alert_type || ':' || coalesce(x.subject, '') || ':'
                 || coalesce(x.stage, '') || ':' as subject_prefix
        from kelmar.automation_alerts(p_rule, p_now)
               with ordinality as x(alert_type, subject, stage, user_id, title, message, url,
                                    action_type, preference, ord)
        offset 0
      ) y
    ),
    -- The keys already logged, read subject by subject: the keys of one subject (its recipients
    -- and channels) are one range of the key index, whose order is bytewise, so a run with
    -- nothing new reads each subject's range once instead of probing every key.
    logged as materialized (
      select l.dedupe_key
      from (select distinct x.subject_prefix from alerts x) g
      cross join lateral (
        select d.dedupe_key
        from public.notification_delivery_logs d
        where d.dedupe_key >= g.subject_prefix
          and d.dedupe_key < pg_catalog.left(g.subject_prefix, -1) || ';'
      ) l
    ),
    -- The alerts' rows on every channel whose key the log does not hold yet, narrow: the texts
    -- stay with their alert. Only users of the rule's own association: staff and others are
    -- never reached.
    fresh as materialized (
      select x.ord, ch.name as channel, x.user_id, k.dedupe_key, u.email,
             case when u.is_active is false then 'skipped_user_inactive'
                  when (ch.name = 'email' and u.email_notifications is false)
                       or (ch.name = 'sms' and u.sms_notifications is false)
                       or (ch.name in ('in_app', 'push') and u.app_notifications is false)
                       or (x.preference = 'payment_alerts' and u.payment_alerts is false)
                       or (x.preference = 'event_reminders' and u.event_reminders is false)
                    then 'skipped_preference_disabled'
                  when ch.name in ('sms', 'push') then 'skipped_provider_missing'
             end as early_status
      from alerts x
      cross join lateral jsonb_array_elements_text(p_rule.channels) ch(name)
      cross join lateral (select x.key_prefix || ch.name as dedupe_key) k
      join public.users u on u.id = x.user_id and u.association_id = a
      where not exists (select 1 from logged l where l.dedupe_key = k.dedupe_key)
    ),
    -- The alerts with a new row: their texts are cleaned (once per distinct text) and their
    -- payload built once per alert, shared by its channels' rows.
    news as materialized (
      select x.* from alerts x where x.ord in (select f.ord from fresh f)
    ),
    titles as (
      select t.raw, kelmar.automation_plain(t.raw, 200) as plain
      from (select distinct n.title as raw from news n) t
    ),
    messages as (
      select t.raw, kelmar.automation_plain(t.raw, 2000) as plain
      from (select distinct n.message as raw from news n) t
    ),
    payloads as materialized (
      select n.ord, n.alert_type, n.subject, n.url, n.action_type,
             coalesce(t.plain, '') as title, coalesce(m.plain, '') as message,
             jsonb_build_object('title', coalesce(t.plain, ''), 'message', coalesce(m.plain, ''),
                                'subject_id', n.subject, 'stage', n.stage, 'action_url', n.url)
               as payload
      from news n
      left join titles t on t.raw = n.title
      left join messages m on m.raw = n.message
    ),
    -- The recipients and channels an alert of the rule reached within the cooldown.
    recent as (
      select distinct d.user_id, d.channel from public.notification_delivery_logs d
      where d.association_id = a and d.rule_code = p_rule.rule_code and d.status = 'sent'
        and d.sent_at > p_now - make_interval(mins => v_cooldown)
        and exists (select 1 from fresh f where f.early_status is null)
    ),
    -- Each row's status in the rule's order; only the alerts that may be sent take part in the
    -- cooldown's order (its own partitions of the window; the alerts sent earlier in this run
    -- count too). The notice and mail flags are plain booleans, so that the joins below are
    -- planned for about half the rows (a filter on the status text would be estimated at one
    -- row, and joined by a nested loop).
    decided as materialized (
      select s.*, s.status = 'sent' and s.channel = 'in_app' as noticed,
             s.status = 'sent' and s.channel = 'email' as mailed
      from (
        select f.ord, f.channel, f.user_id, f.dedupe_key, f.email,
               coalesce(f.early_status,
                        case when v_cooldown > 0
                                  and row_number() over (partition by f.user_id, f.channel,
                                                                      f.early_status is null
                                                         order by f.ord) > 1
                               then 'skipped_duplicate'
                             when r.user_id is not null then 'skipped_duplicate'
                             else 'sent' end) as status
        from fresh f
        left join recent r on r.user_id = f.user_id and r.channel = f.channel
                          and f.early_status is null
      ) s
    ),
    -- Every decided row is written: no key is taken by another run in between (runs of an
    -- association hold its lock), and a key repeated among the alerts fails the statement and
    -- takes the one-by-one path. So the notices, the mails and the counts follow the decided
    -- rows, without reading the written ones back.
    written as (
      insert into public.notification_delivery_logs (association_id, user_id, rule_code,
                                                     channel, alert_type, status, provider,
                                                     sent_at, payload, dedupe_key, attempts,
                                                     created_at)
      select a, d.user_id, p_rule.rule_code, d.channel, p.alert_type, d.status,
             case d.channel when 'in_app' then 'kelmar' when 'email' then 'outbox' end,
             case when d.status = 'sent' then p_now end, p.payload, d.dedupe_key,
             case when d.status = 'sent' then 1 else 0 end, p_now
      from decided d join payloads p on p.ord = d.ord
    ),
    notices as (
      insert into public.notifications (user_id, association_id, type, title, message, data,
                                        action_url, action_type)
      select d.user_id, a,
             case when p.action_type = 'finance' then 'announcement_posted'
                  when p_rule.rule_code like 'meeting%' then 'meeting_reminder'
                  when p_rule.rule_code like 'vote%' then 'reminder'
                  else 'system_alert' end,
             p.title, p.message,
             jsonb_build_object('source', 'automation', 'rule_code', p_rule.rule_code,
                                'subject_id', p.subject),
             p.url, p.action_type
      from decided d join payloads p on p.ord = d.ord
      where d.noticed
    ),
    mails as materialized (
      select d.ord, d.email, p.title, p.message
      from decided d join payloads p on p.ord = d.ord
      where d.mailed
    )
    select array[count(*)::integer, (count(*) filter (where d.status = 'sent'))::integer,
                 (count(*) filter (where d.status <> 'sent'))::integer, 0],
           (select array_agg(m.email order by m.ord) from mails m),
           (select array_agg(m.title order by m.ord) from mails m),
           (select array_agg(m.message order by m.ord) from mails m)
      into v_counts, v_to, v_subjects, v_bodies
    from decided d;
    perform kelmar.send_logged_mails(v_to, v_subjects, v_bodies, 'automation',
                                     jsonb_build_object('rule_code', p_rule.rule_code));
  exception when others then
    return kelmar.automation_deliver_each(p_rule, p_now);
  end;
  return v_counts;
end
$$;

revoke execute on function kelmar.automation_deliver_rule(public.automation_rules, timestamptz)
  from public;
